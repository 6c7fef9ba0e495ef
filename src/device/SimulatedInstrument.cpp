#include "device/SimulatedInstrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "device/BitBangClock.h"
#include "device/ConverterPins.h"
#include "device/ConverterPort.h"

namespace ftd2xx {
namespace {

using port::kDataPin;

// The chip's rate after power-up.
constexpr std::uint32_t kDefaultBaudRate = 9600;

// Bytes per second the port is clocked at for `baudRate`, which must have a divisor.
double ByteRateFor(std::uint32_t baudRate) {
  return BitBangByteRate(kFt232rClock, *BitBangDivisorFor(kFt232rClock, baudRate));
}

// A read starts this many bytes into the written stream at most.
constexpr std::uint32_t kMaxReadOffset = 7;

}  // namespace

// The instrument's state, shared by the backend and its open port so that
// neither outlives what it uses.
class SimulatedInstrument::Core {
 public:
  explicit Core(const SimulatorOptions& options)
      : options_(options),
        random_(options.seed),
        port_(options.signal, options.noiseCounts, options.seed) {}

  bool IsOpen() const { return open_; }

  void Open() {
    open_ = true;
    openedAt_ = std::chrono::steady_clock::now();
    virtualNow_ = 0.0;
    bitBang_ = false;
    byteRate_ = ByteRateFor(kDefaultBaudRate);
    port_.Reset();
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
    const auto divisor = BitBangDivisorFor(kFt232rClock, baudRate);
    if (!divisor) return FT_INVALID_BAUD_RATE;
    byteRate_ = BitBangByteRate(kFt232rClock, *divisor);
    return FT_OK;
  }

  FT_STATUS SetBitMode(std::uint8_t mask, std::uint8_t mode) {
    if (mode > 1) return FT_INVALID_PARAMETER;  // only reset and asynchronous bit-bang
    const double now = Now();
    DropUnplayed(now);
    bitBang_ = mode == 1;
    port_.SetOutputMask(bitBang_ ? mask : 0);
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
      std::memset(data + (position - readPosition_), port_.IdlePins(), end - position);
    }
    readPosition_ = end;
    WaitUntil(TimeOf(end));
    received = count;
    return FT_OK;
  }

  std::uint64_t LastReadStart() const { return readStart_; }
  std::span<const std::uint8_t> Codes() const { return port_.Codes(); }

 private:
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
    streamRate_ = byteRate_;
    readPosition_ = 0;
    port_.ClearCodes();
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
    ConverterPort::State start;
    ConverterPort::State end;
    std::vector<std::uint8_t> pins;          // with the data pin low
    std::vector<std::uint32_t> frameStarts;  // positions where a frame began
    std::vector<std::uint16_t> dataSources;  // frame << 3 | code bit, or kNoData
  };
  static constexpr std::uint16_t kNoData = 0xFFFF;

  // The same play follows from both states, whatever code each holds.
  static bool SamePlay(const ConverterPort::State& a, const ConverterPort::State& b) {
    return a.outputMask == b.outputMask && a.latch == b.latch && a.frameLine == b.frameLine &&
           a.shiftClock == b.shiftClock && a.bitIndex == b.bitIndex && a.dataBit == b.dataBit;
  }

  void StartPlan() {
    plan_.valid = port_.state().outputMask == port::kOutputPins && written_.size() <= 0xFFFFFu;
    if (!plan_.valid) return;
    plan_.written = written_;
    plan_.start = port_.state();
    plan_.pins.resize(written_.size());
    plan_.dataSources.resize(written_.size());
    plan_.frameStarts.clear();
  }

  void RecordPlanStep(std::size_t position, std::uint8_t pins) {
    if (!plan_.valid) return;
    const std::size_t frames = port_.Codes().size();
    if (frames > plan_.frameStarts.size()) {  // this byte raised the frame line
      plan_.frameStarts.push_back(static_cast<std::uint32_t>(position));
    }
    std::uint16_t source = kNoData;
    if (const int bit = port_.ShownCodeBit(); bit >= 0) {
      // A code bit of a frame begun before this write cannot be planned.
      if (frames == 0) plan_.valid = false;
      source = static_cast<std::uint16_t>(((frames - 1) << 3) | static_cast<std::size_t>(bit));
    }
    plan_.pins[position] = static_cast<std::uint8_t>(pins & ~kDataPin);
    plan_.dataSources[position] = source;
  }

  void FinishPlan() {
    const std::size_t frames = port_.Codes().size();
    plan_.valid = plan_.valid && frames == plan_.frameStarts.size() && frames <= (kNoData >> 3);
    plan_.end = port_.state();
  }

  bool ReplayPlan() {
    if (!plan_.valid || !SamePlay(port_.state(), plan_.start) || written_ != plan_.written) {
      return false;
    }
    for (std::uint32_t start : plan_.frameStarts) port_.StartFrame(TimeOf(start));
    const std::uint8_t* codes = port_.Codes().data();
    const std::uint16_t* sources = plan_.dataSources.data();
    const std::uint8_t* base = plan_.pins.data();
    std::uint8_t* pins = pins_.data();
    for (std::size_t i = 0; i < written_.size(); ++i) {
      const std::uint16_t source = sources[i];
      const bool high = source != kNoData && ((codes[source >> 3] >> (source & 7)) & 1u);
      pins[i] = static_cast<std::uint8_t>(base[i] | (high ? kDataPin : 0));
    }
    ConverterPort::State end = plan_.end;
    end.code = port_.state().code;  // the code of the last frame just started
    port_.Restore(end);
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

  // Drives `latch` onto the output pins as byte `position` of the stream;
  // returns the pin states.
  std::uint8_t Drive(std::uint8_t latch, std::uint64_t position) {
    return port_.Drive(latch, TimeOf(position));
  }

  const SimulatorOptions options_;
  std::mt19937 random_;  // the read offsets
  bool open_ = false;
  std::chrono::steady_clock::time_point openedAt_;
  double virtualNow_ = 0.0;

  bool bitBang_ = false;
  double byteRate_ = ByteRateFor(kDefaultBaudRate);  // as the chip's divisor makes it
  ConverterPort port_;

  // The current write and the read stream made from it.
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> pins_;  // pin states of written_[0 .. played_)
  std::size_t played_ = 0;
  double streamStart_ = 0.0;  // device time of written_[0]
  double streamRate_ = byteRate_;
  std::uint64_t readPosition_ = 0;  // stream index of the next byte a read returns
  std::uint64_t readStart_ = 0;     // where the reads of the current write began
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
