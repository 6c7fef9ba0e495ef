#include "device/SimulatedInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "device/BitBangClock.h"
#include "support/ReferenceDecoder.h"

namespace {

using ftd2xx::SignalOptions;
using ftd2xx::SignalShape;
using ftd2xx::SimulatedInstrument;
using ftd2xx::SimulatorOptions;

constexpr std::uint32_t kWriteBytes = 32640;
constexpr std::uint32_t kReadBytes = 32768;
// At 27200 baud: the divisor 441 1/8 clocks 108,813 bytes/s (4 x 27200 = 108,800).
const double kBytesPerSecond = ftd2xx::BitBangByteRate(
    ftd2xx::kFt232rClock, *ftd2xx::BitBangDivisorFor(ftd2xx::kFt232rClock, 27200));
constexpr std::uint8_t kIdlePins = 0xC3;          // outputs low, inputs 0, 1, 6, 7 pulled up
constexpr std::uint8_t kUnconfiguredPins = 0xF7;  // nothing driven: frame line pulled up

// Frames of the clock stream: lead-in zero bytes, then back to back: header
// bytes (frame line and clock high), clock pulses (0xEF, 0xEB), gap bytes
// (both low). The frame starts stop where the standard pattern's do, leaving a
// zero tail, so the default layout is the program's pattern: 942 frames.
struct FrameLayout {
  std::size_t leadIn = 0;
  std::size_t header = 2;
  std::size_t pulses = 16;
  std::size_t gap = 0;
};

std::vector<std::uint8_t> ClockStream(const FrameLayout& layout, std::size_t& frames) {
  std::vector<std::uint8_t> out(kWriteBytes, 0);
  const std::size_t frameBytes = layout.header + 2 * layout.pulses + layout.gap;
  frames = 0;
  for (std::size_t s = layout.leadIn; s + frameBytes <= 32028; s += frameBytes, ++frames) {
    std::fill_n(out.begin() + s, layout.header, 0xFF);
    for (std::size_t k = 0; k < layout.pulses; ++k) {
      out[s + layout.header + 2 * k] = 0xEF;
      out[s + layout.header + 2 * k + 1] = 0xEB;
    }
    std::fill_n(out.begin() + s + layout.header + 2 * layout.pulses, layout.gap, 0xEB);
  }
  return out;
}

SimulatorOptions Quiet(const SignalOptions& signal) {
  SimulatorOptions options;
  options.signal = signal;
  options.noiseCounts = 0;
  return options;
}

class SimulatorTest : public ::testing::Test {
 protected:
  // An unpaced instrument, opened; configured as the program does it unless told not to.
  void Start(SimulatorOptions options = {}, bool configure = true) {
    options.paced = false;
    instrument_ = std::make_unique<SimulatedInstrument>(options);
    ASSERT_EQ(instrument_->OpenByDescription("USB <-> Serial", port_), FT_OK);
    ASSERT_EQ(port_->SetBaudRate(27200), FT_OK);
    if (!configure) return;
    ASSERT_EQ(port_->SetLatencyTimer(20), FT_OK);
    ASSERT_EQ(port_->SetBitMode(0x00, 0), FT_OK);
    ASSERT_EQ(port_->SetBitMode(0x14, 1), FT_OK);
  }

  // One acquisition cycle: purge both queues, write the stream, read the pin
  // states, in pieces of at most `chunk` bytes.
  const std::vector<std::uint8_t>& Cycle(const std::vector<std::uint8_t>& stream,
                                         std::uint32_t chunk = kReadBytes) {
    EXPECT_EQ(port_->Purge(FT_PURGE_RX), FT_OK);
    EXPECT_EQ(port_->Purge(FT_PURGE_TX), FT_OK);
    std::uint32_t moved = 0;
    EXPECT_EQ(port_->Write(stream.data(), static_cast<std::uint32_t>(stream.size()), moved), FT_OK);
    EXPECT_EQ(moved, stream.size());
    pins_.assign(kReadBytes, 0);
    for (std::uint32_t done = 0; done < kReadBytes; done += moved) {
      const std::uint32_t piece = std::min(chunk, kReadBytes - done);
      EXPECT_EQ(port_->Read(pins_.data() + done, piece, moved), FT_OK);
      EXPECT_EQ(moved, piece);
    }
    return pins_;
  }

  std::vector<std::uint8_t> Codes() const {
    const auto codes = instrument_->LastWriteCodes();
    return {codes.begin(), codes.end()};
  }

  std::vector<std::uint8_t> Pattern() const {
    std::size_t frames = 0;
    return ClockStream({}, frames);
  }

  std::unique_ptr<SimulatedInstrument> instrument_;
  std::unique_ptr<ftd2xx::OpenDevice> port_;
  std::vector<std::uint8_t> pins_;
};

TEST(SimulatedInstrumentDriver, OpensOnlyByItsDescriptionAndOnlyOnce) {
  ftd2xx::InstallDriver(ftd2xx::MakeSimulatedInstrument({}));
  std::uint32_t count = 0;
  EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 1u);
  FT_HANDLE handle = nullptr;
  for (std::string other : {"", "USB <-> Serial ", "usb <-> serial", "USB <-> Seria"}) {
    EXPECT_EQ(FT_OpenEx(other.data(), FT_OPEN_BY_DESCRIPTION, &handle), FT_DEVICE_NOT_FOUND)
        << '"' << other << '"';
  }
  std::string description = "USB <-> Serial";
  FT_HANDLE first = nullptr;
  ASSERT_EQ(FT_OpenEx(description.data(), FT_OPEN_BY_DESCRIPTION, &first), FT_OK);
  EXPECT_EQ(FT_OpenEx(description.data(), FT_OPEN_BY_DESCRIPTION, &handle), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(FT_Close(first), FT_OK);
  EXPECT_EQ(FT_OpenEx(description.data(), FT_OPEN_BY_DESCRIPTION, &handle), FT_OK);
  ftd2xx::InstallDriver(nullptr);
}

TEST_F(SimulatorTest, PatternDecodesToTheGeneratedCodesOfTheCompleteFrames) {
  Start();
  const auto pattern = Pattern();
  std::set<std::uint64_t> offsets;
  for (int cycle = 0; cycle < 16; ++cycle) {
    const auto& pins = Cycle(pattern);
    const auto codes = Codes();
    ASSERT_EQ(codes.size(), 942u);
    const std::uint64_t offset = instrument_->LastReadStart();
    ASSERT_LE(offset, 7u);
    offsets.insert(offset);
    // The first frame keeps all 16 clocked bytes only if the read starts within
    // its two-byte header; no marker closes the last frame.
    const std::size_t first = offset <= 2 ? 0 : 1;
    EXPECT_EQ(test_support::ReferenceDecode(pins),
              std::vector<std::uint8_t>(codes.begin() + first, codes.end() - 1))
        << "cycle " << cycle << ", offset " << offset;
    EXPECT_EQ(pins.back(), kIdlePins);
  }
  EXPECT_TRUE(std::any_of(offsets.begin(), offsets.end(), [](auto o) { return o <= 2; }));
  EXPECT_TRUE(std::any_of(offsets.begin(), offsets.end(), [](auto o) { return o > 2; }));
}

// Frames are found from the written frame line, whatever the layout; a lead-in
// of 8 bytes keeps the read offset out of the first frame.
TEST_F(SimulatorTest, FramesFollowTheWrittenStream) {
  struct Case {
    const char* name;
    FrameLayout layout;
    bool decodes;  // whether the frames carry at least 16 clocked bits
  };
  const Case cases[] = {
      {"standard frames after a lead-in", {8, 2, 16, 0}, true},
      {"long headers and gaps", {8, 5, 16, 6}, true},
      {"20 clock pulses", {8, 2, 20, 0}, true},
      {"8 clock pulses", {8, 2, 8, 0}, false},
  };
  for (const Case& c : cases) {
    Start();
    std::size_t frames = 0;
    const auto& pins = Cycle(ClockStream(c.layout, frames));
    const auto codes = Codes();
    ASSERT_EQ(codes.size(), frames) << c.name;
    const auto expected = c.decodes ? std::vector<std::uint8_t>(codes.begin(), codes.end() - 1)
                                    : std::vector<std::uint8_t>{};
    EXPECT_EQ(test_support::ReferenceDecode(pins), expected) << c.name;
  }
}

// Frame f of the first write after opening samples the signal at 34 f / 108813 s:
// frame 8 at 2.5 ms, 16 at 5 ms, 40 at 12.5 ms, 48 at 15 ms.
TEST_F(SimulatorTest, CodesFollowTheSignalShapeAndScale) {
  struct Case {
    const char* name;
    SignalOptions signal;
    std::size_t frame;
    int code;
  };
  const Case cases[] = {
      {"dc 0 V", {SignalShape::kDc, 50, 0.0}, 0, 127},
      {"dc +0.5 V", {SignalShape::kDc, 50, 0.5}, 100, 76},
      {"dc -0.5 V", {SignalShape::kDc, 50, -0.5}, 100, 178},
      {"dc +1.25 V", {SignalShape::kDc, 50, 1.25}, 5, 0},
      {"dc -1.25 V", {SignalShape::kDc, 50, -1.25}, 5, 255},
      {"dc +2 V clamps", {SignalShape::kDc, 50, 2.0}, 5, 0},
      {"dc -2 V clamps", {SignalShape::kDc, 50, -2.0}, 5, 255},
      {"sine at 0 s", {SignalShape::kSine, 50, 1.0}, 0, 127},
      {"sine at its top", {SignalShape::kSine, 50, 1.0}, 16, 25},
      {"sine at its bottom", {SignalShape::kSine, 50, 1.0}, 48, 229},
      {"sine of 0.5 V at its top", {SignalShape::kSine, 50, 0.5}, 16, 76},
      {"square, first half", {SignalShape::kSquare, 50, 1.0}, 8, 25},
      {"square, second half", {SignalShape::kSquare, 50, 1.0}, 40, 229},
      {"triangle rising", {SignalShape::kTriangle, 50, 1.0}, 8, 76},
      {"triangle at its top", {SignalShape::kTriangle, 50, 1.0}, 16, 25},
      {"triangle at its bottom", {SignalShape::kTriangle, 50, 1.0}, 48, 229},
  };
  for (const Case& c : cases) {
    Start(Quiet(c.signal));
    Cycle(Pattern());
    const auto codes = Codes();
    ASSERT_GT(codes.size(), c.frame) << c.name;
    EXPECT_EQ(codes[c.frame], c.code) << c.name;
  }
}

// 32 frames take 1088 bytes: 10 ms at 27200 baud. A sine of (byte rate)/1088
// Hz therefore repeats every 32 frames and is inverted after 16.
TEST_F(SimulatorTest, ThirtyTwoFramesSpanTheTimeBase) {
  for (std::uint32_t baud : {2720u, 9065u, 27200u, 90666u}) {
    const double byteRate = ftd2xx::BitBangByteRate(
        ftd2xx::kFt232rClock, *ftd2xx::BitBangDivisorFor(ftd2xx::kFt232rClock, baud));
    EXPECT_NEAR(byteRate / 1088, baud / 272.0, baud / 272.0 * 0.002) << "within 0.2 % of 4 x baud";
    Start(Quiet({SignalShape::kSine, byteRate / 1088, 1.0}));
    ASSERT_EQ(port_->SetBaudRate(baud), FT_OK);
    Cycle(Pattern());
    const auto codes = Codes();
    ASSERT_EQ(codes.size(), 942u);
    for (std::size_t f = 0; f + 32 < codes.size(); ++f) {
      ASSERT_EQ(codes[f + 32], codes[f]) << baud << " baud, frame " << f;
      ASSERT_EQ(codes[f] + codes[f + 16], 254) << baud << " baud, frame " << f;
    }
  }
}

// The device's clock runs on from one cycle to the next: the second write plays
// from when the first read's last byte arrived.
TEST_F(SimulatorTest, SineContinuesAcrossCycles) {
  Start(Quiet({SignalShape::kSine, 50, 1.0}));
  const auto pattern = Pattern();
  Cycle(pattern);
  const auto firstCodes = Codes();
  const double secondStart =
      static_cast<double>(instrument_->LastReadStart() + kReadBytes) / kBytesPerSecond;
  Cycle(pattern);
  const auto secondCodes = Codes();

  int lowest = 255;
  int highest = 0;
  for (const auto& [start, codes] :
       {std::pair{0.0, firstCodes}, std::pair{secondStart, secondCodes}}) {
    ASSERT_EQ(codes.size(), 942u);
    for (std::size_t f = 0; f < codes.size(); ++f) {
      const double t = start + 34.0 * static_cast<double>(f) / kBytesPerSecond;
      const long expected = std::lround(127.0 - 102.0 * std::sin(2 * std::numbers::pi * 50 * t));
      ASSERT_EQ(codes[f], expected) << "start " << start << ", frame " << f;
      lowest = std::min<int>(lowest, codes[f]);
      highest = std::max<int>(highest, codes[f]);
    }
  }
  EXPECT_EQ(lowest, 25);
  EXPECT_EQ(highest, 229);
}

TEST_F(SimulatorTest, NoiseStaysWithinOneCountAndTheScale) {
  struct Case {
    double volts;
    int lowest;
    int highest;
  };
  for (const Case& c : {Case{0.0, 126, 128}, Case{2.0, 0, 0}, Case{-2.0, 255, 255}}) {
    SimulatorOptions options;
    options.signal = {SignalShape::kDc, 50, c.volts};
    Start(options);
    Cycle(Pattern());
    const auto codes = Codes();
    ASSERT_FALSE(codes.empty());
    const auto [lowest, highest] = std::minmax_element(codes.begin(), codes.end());
    EXPECT_EQ(*lowest, c.lowest) << c.volts << " V";
    EXPECT_EQ(*highest, c.highest) << c.volts << " V";
  }
}

TEST_F(SimulatorTest, SeedMakesRunsRepeatable) {
  const auto run = [&](std::uint32_t seed) {
    SimulatorOptions options;
    options.seed = seed;
    Start(options);
    Cycle(Pattern());
    return std::pair{Codes(), test_support::ReferenceDecode(pins_)};
  };
  const auto first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8).first, first.first);
}

// A repeated write is played from the plan of its first play: the pins must
// be those of a play of every byte, cycle after cycle.
TEST_F(SimulatorTest, RepeatedWritesPlayAsEveryByteWould) {
  const auto run = [&](bool reuse) {
    SimulatorOptions options;
    options.reusePlays = reuse;
    options.signal = {SignalShape::kSquare, 333, 0.8};
    Start(options);
    std::vector<std::vector<std::uint8_t>> reads;
    for (int cycle = 0; cycle < 5; ++cycle) reads.push_back(Cycle(Pattern()));
    return reads;
  };
  const auto planned = run(true);
  const auto everyByte = run(false);
  ASSERT_EQ(planned.size(), everyByte.size());
  for (std::size_t cycle = 0; cycle < planned.size(); ++cycle) {
    EXPECT_EQ(planned[cycle], everyByte[cycle]) << "cycle " << cycle;
  }
}

// A read may come in pieces (the program takes 50 ms of data at a time); the
// pieces join up to exactly what one read returns, with or without plans.
TEST_F(SimulatorTest, AReadInPiecesReturnsWhatOneReadWould) {
  for (bool reuse : {true, false}) {
    const auto run = [&](std::uint32_t chunk) {
      SimulatorOptions options;
      options.reusePlays = reuse;
      options.signal = {SignalShape::kTriangle, 120, 0.9};
      Start(options);
      std::vector<std::vector<std::uint8_t>> reads;
      for (int cycle = 0; cycle < 3; ++cycle) reads.push_back(Cycle(Pattern(), chunk));
      return reads;
    };
    const auto whole = run(kReadBytes);
    EXPECT_EQ(run(5440), whole) << (reuse ? "planned" : "every byte");
    EXPECT_EQ(run(1000), whole) << (reuse ? "planned" : "every byte");
  }
}

TEST_F(SimulatorTest, OnlyBitBangModeClocksTheConverter) {
  Start({}, /*configure=*/false);
  const auto pattern = Pattern();
  const auto allPins = [](const std::vector<std::uint8_t>& pins, std::uint8_t value) {
    return std::all_of(pins.begin(), pins.end(), [&](std::uint8_t b) { return b == value; });
  };

  EXPECT_TRUE(allPins(Cycle(pattern), kUnconfiguredPins));
  EXPECT_TRUE(Codes().empty());

  ASSERT_EQ(port_->SetBitMode(0x14, 1), FT_OK);
  const auto samples = test_support::ReferenceDecode(Cycle(pattern)).size();
  EXPECT_EQ(samples, instrument_->LastReadStart() <= 2 ? 941u : 940u);
  EXPECT_EQ(Codes().size(), 942u);

  ASSERT_EQ(port_->SetBitMode(0x00, 0), FT_OK);
  EXPECT_TRUE(allPins(Cycle(pattern), kUnconfiguredPins));
  EXPECT_TRUE(Codes().empty());
}

TEST_F(SimulatorTest, PurgeTxDropsBytesNotYetPlayed) {
  Start();
  const auto pattern = Pattern();
  std::uint32_t moved = 0;
  ASSERT_EQ(port_->Write(pattern.data(), kWriteBytes, moved), FT_OK);
  // On the virtual clock no time has passed since the write: nothing has played.
  ASSERT_EQ(port_->Purge(FT_PURGE_TX), FT_OK);
  std::vector<std::uint8_t> pins(kReadBytes);
  ASSERT_EQ(port_->Read(pins.data(), kReadBytes, moved), FT_OK);
  EXPECT_TRUE(std::all_of(pins.begin(), pins.end(), [](std::uint8_t b) { return b == kIdlePins; }));
  EXPECT_TRUE(Codes().empty());
}

TEST_F(SimulatorTest, RejectsRatesAndModesTheChipCannotRun) {
  Start();
  EXPECT_EQ(port_->SetBaudRate(0), FT_INVALID_BAUD_RATE);
  EXPECT_EQ(port_->SetBaudRate(732), FT_INVALID_BAUD_RATE);  // no divisor that slow
  EXPECT_EQ(port_->SetBaudRate(733), FT_OK);
  EXPECT_EQ(port_->SetBaudRate(3000000), FT_OK);
  EXPECT_EQ(port_->SetBaudRate(3000001), FT_INVALID_BAUD_RATE);
  EXPECT_EQ(port_->SetBitMode(0x14, 2), FT_INVALID_PARAMETER);
}

TEST(ParseSignal, AcceptsShapeFrequencyAndPeak) {
  struct Case {
    const char* text;
    SignalShape shape;
    double frequencyHz;
    double peakVolts;
  };
  const Case cases[] = {
      {"sine", SignalShape::kSine, 50, 1.0},
      {"square:200:0.5", SignalShape::kSquare, 200, 0.5},
      {"triangle:10", SignalShape::kTriangle, 10, 1.0},
      {"dc::0.3", SignalShape::kDc, 50, 0.3},
      {"DC::-0.7", SignalShape::kDc, 50, -0.7},
      {"Sine:1e3:", SignalShape::kSine, 1000, 1.0},
  };
  for (const Case& c : cases) {
    std::string error = "stale";
    const auto signal = ftd2xx::ParseSignal(c.text, error);
    ASSERT_TRUE(signal.has_value()) << c.text << ": " << error;
    EXPECT_EQ(signal->shape, c.shape) << c.text;
    EXPECT_DOUBLE_EQ(signal->frequencyHz, c.frequencyHz) << c.text;
    EXPECT_DOUBLE_EQ(signal->peakVolts, c.peakVolts) << c.text;
    EXPECT_EQ(error, "") << c.text;
  }
}

TEST(ParseSignal, RejectsBadInputWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "Unknown signal shape"},
      {"saw:50", "Unknown signal shape"},
      {"sine:abc", "frequency \"abc\" in \"sine:abc\" is not a number"},
      {"sine:50Hz", "is not a number"},
      {"sine: 50", "is not a number"},
      {"sine:0", "must be greater than 0 Hz"},
      {"sine:-5", "must be greater than 0 Hz"},
      {"sine:inf", "is not a finite number"},
      {"sine:nan", "is not a finite number"},
      {"sine:1e999", "is not a finite number"},
      {"square:50:x", "peak \"x\" in \"square:50:x\" is not a number"},
      {"dc::-inf", "is not a finite number"},
      {"sine:50:1:2", "Too many fields in signal \"sine:50:1:2\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ftd2xx::ParseSignal(c.text, error).has_value()) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
