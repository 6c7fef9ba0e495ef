#include "device/SimulatedInstrument.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "device/ConverterPins.h"

namespace ftd2xx {
namespace {

using port::kClockPin;
using port::kDataPin;
using port::kFramePin;
using port::kMarkerPin;

// The converter shifts out 16 bits per frame; bits 5 to 12 (counted from 1)
// carry the code, most significant first, the others are zero.
constexpr std::uint32_t kFrameBits = 16;
constexpr std::uint32_t kFirstCodeBit = 5;
constexpr std::uint32_t kLastCodeBit = 12;

// The chip's rate after power-up, and the range of rates it can be given.
constexpr std::uint32_t kDefaultBaudRate = 9600;
constexpr std::uint32_t kMinBaudRate = 183;
constexpr std::uint32_t kMaxBaudRate = 3000000;

// A read starts this many bytes into the written stream at most.
constexpr std::uint32_t kMaxReadOffset = 7;

constexpr double kZeroCode = 127.0;
constexpr double kCountsPerVolt = 255.0 / 2.5;
constexpr int kMaxNoiseCounts = 255;

struct ShapeName {
  std::string_view name;
  SignalShape shape;
};
constexpr ShapeName kShapeNames[] = {{"sine", SignalShape::kSine},
                                     {"square", SignalShape::kSquare},
                                     {"triangle", SignalShape::kTriangle},
                                     {"dc", SignalShape::kDc}};
constexpr std::string_view kSignalForm = "SHAPE[:FREQ_HZ[:PEAK_VOLTS]]";

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

// Reads a number field of the signal text into `value`; an empty field keeps it.
bool ParseNumberField(std::string_view field, std::string_view what, std::string_view text,
                      double& value, std::string& error) {
  if (field.empty()) return true;
  double parsed = 0.0;
  const char* last = field.data() + field.size();
  const auto [end, status] = std::from_chars(field.data(), last, parsed);
  const std::string where =
      "Signal " + std::string(what) + " " + Quoted(field) + " in " + Quoted(text);
  if (end != last || (status != std::errc() && status != std::errc::result_out_of_range)) {
    error = where + " is not a number";
    return false;
  }
  if (status == std::errc::result_out_of_range || !std::isfinite(parsed)) {
    error = where + " is not a finite number";
    return false;
  }
  value = parsed;
  return true;
}

// The code before noise and clamping: rounded, and bounded so that any voltage
// (however large) stays a small integer.
long UnclampedCode(double volts) {
  double code = kZeroCode - volts * kCountsPerVolt;
  if (!(code > -1000.0)) code = -1000.0;  // also catches NaN
  if (code > 1000.0) code = 1000.0;
  return std::lround(code);
}

std::uint8_t ClampCode(long code) {
  return static_cast<std::uint8_t>(std::clamp(code, 0L, 255L));
}

}  // namespace

std::optional<SignalOptions> ParseSignal(std::string_view text, std::string& error) {
  std::string_view fields[3];
  std::size_t fieldCount = 0;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    if (fieldCount == 3) {
      error =
          "Too many fields in signal " + Quoted(text) + ": expected " + std::string(kSignalForm);
      return std::nullopt;
    }
    fields[fieldCount++] = text.substr(start, colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }

  std::string shapeName(fields[0]);
  std::transform(shapeName.begin(), shapeName.end(), shapeName.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto shape = std::find_if(std::begin(kShapeNames), std::end(kShapeNames),
                                  [&](const ShapeName& s) { return s.name == shapeName; });
  if (shape == std::end(kShapeNames)) {
    error = "Unknown signal shape " + Quoted(fields[0]) + " in " + Quoted(text) +
            ": use sine, square, triangle or dc";
    return std::nullopt;
  }

  SignalOptions signal;
  signal.shape = shape->shape;
  if (!ParseNumberField(fields[1], "frequency", text, signal.frequencyHz, error) ||
      !ParseNumberField(fields[2], "peak", text, signal.peakVolts, error)) {
    return std::nullopt;
  }
  if (signal.frequencyHz <= 0.0) {
    error = "Signal frequency " + Quoted(fields[1]) + " in " + Quoted(text) +
            " must be greater than 0 Hz";
    return std::nullopt;
  }
  error.clear();
  return signal;
}

double SignalVolts(const SignalOptions& signal, double seconds) {
  if (signal.shape == SignalShape::kDc) return signal.peakVolts;
  // The phase within the period, 0 <= phase < 1; reducing first keeps the
  // precision when the device has run for a long time.
  const double cycles = signal.frequencyHz * seconds;
  const double phase = cycles - std::floor(cycles);
  switch (signal.shape) {
    case SignalShape::kSine:
      return signal.peakVolts * std::sin(2.0 * std::numbers::pi * phase);
    case SignalShape::kSquare:
      return phase < 0.5 ? signal.peakVolts : -signal.peakVolts;
    case SignalShape::kTriangle:
      if (phase < 0.25) return signal.peakVolts * 4.0 * phase;
      if (phase < 0.75) return signal.peakVolts * (2.0 - 4.0 * phase);
      return signal.peakVolts * (4.0 * phase - 4.0);
    case SignalShape::kDc:
      break;
  }
  return signal.peakVolts;
}

std::uint8_t CodeForVolts(double volts) {
  return ClampCode(UnclampedCode(volts));
}

// The instrument's state, shared by the backend and its open port so that
// neither outlives what it uses.
class SimulatedInstrument::Core {
 public:
  explicit Core(const SimulatorOptions& options) : options_(options), random_(options.seed) {}

  bool IsOpen() const { return open_; }

  void Open() {
    open_ = true;
    openedAt_ = std::chrono::steady_clock::now();
    virtualNow_ = 0.0;
    bitBang_ = false;
    outputMask_ = 0;
    latch_ = 0;
    baudRate_ = kDefaultBaudRate;
    converter_ = Converter{};
    written_.clear();  // nothing of an earlier session plays on
    played_ = 0;
    BeginStream(0.0);
    readStart_ = 0;
  }

  void Close() { open_ = false; }

  FT_STATUS Purge(std::uint32_t mask) {
    const double now = Now();
    if (mask & FT_PURGE_TX) DropUnplayed(now);
    if (mask & FT_PURGE_RX) readPosition_ = std::max(readPosition_, PositionAt(now));
    return FT_OK;
  }

  FT_STATUS SetBaudRate(std::uint32_t baudRate) {
    if (baudRate < kMinBaudRate || baudRate > kMaxBaudRate) return FT_INVALID_BAUD_RATE;
    baudRate_ = baudRate;
    return FT_OK;
  }

  FT_STATUS SetBitMode(std::uint8_t mask, std::uint8_t mode) {
    if (mode > 1) return FT_INVALID_PARAMETER;  // only reset and asynchronous bit-bang
    const double now = Now();
    DropUnplayed(now);
    bitBang_ = mode == 1;
    outputMask_ = bitBang_ ? mask : 0;
    Drive(0, PositionAt(now));  // within a byte of now
    BeginStream(now);
    return FT_OK;
  }

  FT_STATUS Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (count > 0 && data == nullptr) return FT_INVALID_PARAMETER;
    // Outside bit-bang mode the bytes leave as serial data and touch no pin.
    if (bitBang_ && count > 0) {
      BeginStream(std::max(Now(), PlayEnd()));
      written_.assign(data, data + count);
      pins_.resize(count);
      readPosition_ = random_() % (kMaxReadOffset + 1);
      readStart_ = readPosition_;
    }
    written = count;
    return FT_OK;
  }

  FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received) {
    received = 0;
    if (count > 0 && data == nullptr) return FT_INVALID_PARAMETER;
    const std::uint64_t end = readPosition_ + count;
    std::uint64_t position = readPosition_;
    if (position < written_.size()) {
      const auto stop = static_cast<std::size_t>(std::min<std::uint64_t>(end, written_.size()));
      // A write read in chunks is still played in one go when it can be
      // played from its plan; otherwise only as far as this read goes.
      Play(options_.reusePlays && played_ == 0 ? written_.size() : stop);
      std::memcpy(data, pins_.data() + position, stop - position);
      position = stop;
    }
    if (position < end) {
      Play(written_.size());
      std::memset(data + (position - readPosition_), IdlePins(), end - position);
    }
    readPosition_ = end;
    WaitUntil(TimeOf(end));
    received = count;
    return FT_OK;
  }

  std::uint64_t LastReadStart() const { return readStart_; }
  std::span<const std::uint8_t> Codes() const { return codes_; }

 private:
  struct Converter {
    bool frameLine = true;  // undriven at power-up: pulled up, converter idle
    bool shiftClock = false;
    std::uint32_t bitIndex = 0;  // bits shifted out in the current frame
    std::uint8_t code = 0;
    bool dataBit = false;
  };

  // Seconds since the device was opened.
  double Now() const {
    if (!options_.paced) return virtualNow_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - openedAt_).count();
  }

  void WaitUntil(double seconds) {
    if (!options_.paced) {
      virtualNow_ = std::max(virtualNow_, seconds);
      return;
    }
    std::this_thread::sleep_until(openedAt_ +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds)));
  }

  double TimeOf(std::uint64_t position) const {
    return streamStart_ + static_cast<double>(position) / streamRate_;
  }

  // Number of stream bytes sampled before `seconds`.
  std::uint64_t PositionAt(double seconds) const {
    if (seconds <= streamStart_) return 0;
    const double position = (seconds - streamStart_) * streamRate_;
    return position >= 1e18 ? std::uint64_t{1'000'000'000'000'000'000}
                            : static_cast<std::uint64_t>(position);
  }

  double PlayEnd() const { return TimeOf(written_.size()); }

  // Starts a new read stream at `start`, after the rest of the current write
  // has played on the pins; unread bytes of the old stream are gone.
  void BeginStream(double start) {
    Play(written_.size());
    written_.clear();
    pins_.clear();
    played_ = 0;
    streamStart_ = start;
    streamRate_ = static_cast<double>(kBitBangBytesPerBaud) * baudRate_;
    readPosition_ = 0;
    codes_.clear();
  }

  // Runs the written bytes up to `count` through the port and the converter.
  // The pin states are worked out only when needed, so that a purge can still
  // drop bytes that have not played yet.
  void Play(std::size_t count) {
    const bool whole = options_.reusePlays && played_ == 0 && count == written_.size() && count > 0;
    if (whole && ReplayPlan()) return;
    const bool recording = whole;
    if (recording) StartPlan();
    // Through a local pointer: stores of bytes may alias any member, and the
    // loop keeps the members it needs in registers this way.
    std::uint8_t* pins = pins_.data();
    const std::uint8_t* written = written_.data();
    for (std::size_t i = played_; i < count; ++i) {
      pins[i] = Drive(written[i], i);
      if (recording) RecordPlanStep(i, pins[i]);
    }
    played_ = std::max(played_, count);
    if (recording) FinishPlan();
  }

  // A scope runs the same write again and again. From the same port state
  // the same bytes play out the same way but for the codes the converter
  // sends, so the first full play of a write is kept as a plan: the pin
  // states without data, where frames start, and which code bit each byte
  // carries. Later full plays of the same bytes only fill in the new codes.
  struct PlayPlan {
    bool valid = false;
    std::vector<std::uint8_t> written;
    std::uint8_t startLatch = 0;
    Converter startConverter;
    std::uint8_t endLatch = 0;
    Converter endConverter;
    std::vector<std::uint8_t> pins;          // with the data pin low
    std::vector<std::uint32_t> frameStarts;  // positions where a frame began
    std::vector<std::uint16_t> dataSources;  // frame << 3 | code bit, or kNoData
  };
  static constexpr std::uint16_t kNoData = 0xFFFF;

  static bool SameState(const Converter& a, const Converter& b) {
    return a.frameLine == b.frameLine && a.shiftClock == b.shiftClock && a.bitIndex == b.bitIndex &&
           a.dataBit == b.dataBit;
  }

  void StartPlan() {
    plan_.valid = outputMask_ == port::kOutputPins && written_.size() <= 0xFFFFFu;
    if (!plan_.valid) return;
    plan_.written = written_;
    plan_.startLatch = latch_;
    plan_.startConverter = converter_;
    plan_.pins.resize(written_.size());
    plan_.dataSources.resize(written_.size());
    plan_.frameStarts.clear();
  }

  void RecordPlanStep(std::size_t position, std::uint8_t pins) {
    if (!plan_.valid) return;
    if (codes_.size() > plan_.frameStarts.size()) {  // this byte raised the frame line
      plan_.frameStarts.push_back(static_cast<std::uint32_t>(position));
    }
    std::uint16_t source = kNoData;
    const std::uint32_t bit = converter_.bitIndex;
    if (!converter_.frameLine && bit >= kFirstCodeBit && bit <= kLastCodeBit) {
      // A code bit of a frame begun before this write cannot be planned.
      if (codes_.empty()) plan_.valid = false;
      source = static_cast<std::uint16_t>(((codes_.size() - 1) << 3) | (kLastCodeBit - bit));
    }
    plan_.pins[position] = static_cast<std::uint8_t>(pins & ~kDataPin);
    plan_.dataSources[position] = source;
  }

  void FinishPlan() {
    plan_.valid =
        plan_.valid && codes_.size() == plan_.frameStarts.size() && codes_.size() <= (kNoData >> 3);
    plan_.endLatch = latch_;
    plan_.endConverter = converter_;
  }

  bool ReplayPlan() {
    if (!plan_.valid || outputMask_ != port::kOutputPins || latch_ != plan_.startLatch ||
        !SameState(converter_, plan_.startConverter) || written_ != plan_.written) {
      return false;
    }
    for (std::uint32_t start : plan_.frameStarts) StartFrame(TimeOf(start));
    const std::uint8_t* codes = codes_.data();
    const std::uint16_t* sources = plan_.dataSources.data();
    const std::uint8_t* base = plan_.pins.data();
    std::uint8_t* pins = pins_.data();
    for (std::size_t i = 0; i < written_.size(); ++i) {
      const std::uint16_t source = sources[i];
      const bool high = source != kNoData && ((codes[source >> 3] >> (source & 7)) & 1u);
      pins[i] = static_cast<std::uint8_t>(base[i] | (high ? kDataPin : 0));
    }
    latch_ = plan_.endLatch;
    const std::uint8_t lastCode = converter_.code;
    converter_ = plan_.endConverter;
    converter_.code = lastCode;
    played_ = written_.size();
    return true;
  }

  // Drops the written bytes that have not played by `now`. A write already
  // played ahead in one go leaves the port and the converter as its last
  // byte left them.
  void DropUnplayed(double now) {
    const auto kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(written_.size(), PositionAt(now)));
    Play(kept);
    written_.resize(kept);
    pins_.resize(kept);
    played_ = std::min(played_, kept);
  }

  bool Level(std::uint8_t pin) const { return (outputMask_ & pin) ? (latch_ & pin) != 0 : true; }

  // Drives `latch` onto the output pins as byte `position` of the stream;
  // returns the pin states.
  std::uint8_t Drive(std::uint8_t latch, std::uint64_t position) {
    latch_ = latch;
    const bool frame = Level(kFramePin);
    if (frame && !converter_.frameLine) StartFrame(TimeOf(position));
    converter_.frameLine = frame;
    // The converter is selected while the frame line is low; it shifts the
    // next bit out on each rising clock edge, holding it until the next edge.
    const bool shift = Level(kClockPin) && !frame;
    if (shift && !converter_.shiftClock) {
      if (converter_.bitIndex <= kFrameBits) ++converter_.bitIndex;
      const std::uint32_t bit = converter_.bitIndex;
      converter_.dataBit = bit >= kFirstCodeBit && bit <= kLastCodeBit &&
                           ((converter_.code >> (kLastCodeBit - bit)) & 1u) != 0;
    }
    converter_.shiftClock = shift;
    if (frame) converter_.dataBit = false;
    return IdlePins();
  }

  // The pin states while nothing changes: outputs as driven, the converter's
  // data and frame echo on bits 3 and 5, the other inputs pulled up.
  std::uint8_t IdlePins() const {
    const auto inputs = static_cast<std::uint8_t>(~outputMask_);
    const auto echo = static_cast<std::uint8_t>((converter_.dataBit ? kDataPin : 0) |
                                                (converter_.frameLine ? kMarkerPin : 0));
    const auto pins = static_cast<std::uint8_t>((latch_ & outputMask_) | inputs);
    return static_cast<std::uint8_t>((pins & ~(inputs & (kDataPin | kMarkerPin))) |
                                     (echo & inputs));
  }

  void StartFrame(double seconds) {
    const long code = UnclampedCode(SignalVolts(options_.signal, seconds)) + Noise();
    converter_.code = ClampCode(code);
    converter_.bitIndex = 0;
    converter_.dataBit = false;
    codes_.push_back(converter_.code);
  }

  long Noise() {
    const int counts = std::clamp(options_.noiseCounts, 0, kMaxNoiseCounts);
    if (counts == 0) return 0;
    const auto span = static_cast<std::uint32_t>(2 * counts + 1);
    return static_cast<long>(random_() % span) - counts;
  }

  const SimulatorOptions options_;
  std::mt19937 random_;
  bool open_ = false;
  std::chrono::steady_clock::time_point openedAt_;
  double virtualNow_ = 0.0;

  bool bitBang_ = false;
  std::uint8_t outputMask_ = 0;  // pins driven from the written bytes
  std::uint8_t latch_ = 0;       // the byte driven last
  std::uint32_t baudRate_ = kDefaultBaudRate;
  Converter converter_;

  // The current write and the read stream made from it.
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> pins_;  // pin states of written_[0 .. played_)
  std::size_t played_ = 0;
  double streamStart_ = 0.0;  // device time of written_[0]
  double streamRate_ = static_cast<double>(kBitBangBytesPerBaud) * kDefaultBaudRate;
  std::uint64_t readPosition_ = 0;   // stream index of the next byte a read returns
  std::uint64_t readStart_ = 0;      // where the reads of the current write began
  std::vector<std::uint8_t> codes_;  // codes of the frames played in this stream
  PlayPlan plan_;
};

namespace {

class SimulatedPort final : public OpenDevice {
 public:
  explicit SimulatedPort(std::shared_ptr<SimulatedInstrument::Core> core)
      : core_(std::move(core)) {}
  ~SimulatedPort() override { Close(); }

  FT_STATUS Close() override {
    if (!core_) return FT_INVALID_HANDLE;
    core_->Close();
    core_.reset();
    return FT_OK;
  }
  FT_STATUS Purge(std::uint32_t mask) override {
    return core_ ? core_->Purge(mask) : FT_INVALID_HANDLE;
  }
  FT_STATUS SetBaudRate(std::uint32_t baudRate) override {
    return core_ ? core_->SetBaudRate(baudRate) : FT_INVALID_HANDLE;
  }
  FT_STATUS Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    return core_ ? core_->Write(data, count, written) : FT_INVALID_HANDLE;
  }
  FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received) override {
    received = 0;
    return core_ ? core_->Read(data, count, received) : FT_INVALID_HANDLE;
  }
  // Reads always deliver everything at once, so the latency timer changes nothing.
  FT_STATUS SetLatencyTimer(std::uint8_t /*milliseconds*/) override {
    return core_ ? FT_OK : FT_INVALID_HANDLE;
  }
  FT_STATUS SetBitMode(std::uint8_t mask, std::uint8_t mode) override {
    return core_ ? core_->SetBitMode(mask, mode) : FT_INVALID_HANDLE;
  }

 private:
  std::shared_ptr<SimulatedInstrument::Core> core_;
};

}  // namespace

SimulatedInstrument::SimulatedInstrument(const SimulatorOptions& options)
    : core_(std::make_shared<Core>(options)) {}

SimulatedInstrument::~SimulatedInstrument() = default;

FT_STATUS SimulatedInstrument::CountDevices(std::uint32_t& count) {
  count = 1;
  return FT_OK;
}

FT_STATUS SimulatedInstrument::ListDevices(std::vector<DeviceInfo>& devices) {
  devices = {SimulatedDeviceInfo("SIMULATED")};
  return FT_OK;
}

FT_STATUS SimulatedInstrument::OpenByDescription(const char* description,
                                                 std::unique_ptr<OpenDevice>& device) {
  if (description == nullptr || std::strcmp(description, kInstrumentDescription) != 0) {
    return FT_DEVICE_NOT_FOUND;
  }
  if (core_->IsOpen()) return FT_DEVICE_NOT_OPENED;
  core_->Open();
  device = std::make_unique<SimulatedPort>(core_);
  return FT_OK;
}

std::uint64_t SimulatedInstrument::LastReadStart() const {
  return core_->LastReadStart();
}

std::span<const std::uint8_t> SimulatedInstrument::LastWriteCodes() const {
  return core_->Codes();
}

DeviceInfo SimulatedDeviceInfo(const std::string& serialNumber) {
  DeviceInfo info;
  info.vendorId = kFtdiVendorId;
  info.productId = kFt232rProductId;
  info.description = kInstrumentDescription;
  info.serialNumber = serialNumber;
  return info;
}

std::unique_ptr<DriverBackend> MakeSimulatedInstrument(const SimulatorOptions& options) {
  return std::make_unique<SimulatedInstrument>(options);
}

}  // namespace ftd2xx
