#include "acquisition/AdcFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "device/Session.h"
#include "support/FakeDriver.h"
#include "support/ReferenceDecoder.h"

namespace {

using Stream = std::vector<std::uint8_t>;

constexpr std::uint8_t kMarker = 0x20;
constexpr std::uint8_t kClockLow = 0x00;

// `bits` clocked bits taken from `data`, first clocked bit most significant
// of the 16-bit word, repeating every 16 bits; a marker first.
Stream Frame(std::uint32_t data, int bits = 16) {
  Stream s{kMarker};
  for (int i = 0; i < bits; ++i) {
    const bool one = (data >> (15 - i % 16)) & 1u;
    s.push_back(one ? 0x0C : 0x04);
    s.push_back(kClockLow);
  }
  return s;
}

// `s` without its first `n` bytes.
Stream Drop(Stream s, std::size_t n) {
  s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  return s;
}

Stream operator+(Stream a, const Stream& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class AdcFramesTest : public ::testing::Test {
 protected:
  // Decodes `s` as the start of a 32768-byte read whose rest is zero.
  std::size_t Decode(const Stream& s, std::int32_t zeroAdjust = 0) {
    buffer_.assign(acquisition::kPinStateReadBytes, 0);
    std::memcpy(buffer_.data(), s.data(), std::min(s.size(), buffer_.size()));
    return acquisition::DecodePinStates(buffer_.data(), buffer_.size(), zeroAdjust, samples_);
  }
  Stream buffer_;
  acquisition::Samples samples_{};
};

TEST(ClockPattern, HasItsLandmarks) {
  std::vector<std::uint8_t> buffer(32768, 0);
  acquisition::FillClockPattern(buffer);
  const std::uint8_t* out = buffer.data();
  const std::vector<std::pair<int, int>> landmarks = {
      {0, 0xFF},     {1, 0xFF},     {2, 0xEF},     {3, 0xEB},     {32, 0xEF},
      {33, 0xEB},    {34, 0xFF},    {35, 0xFF},    {31994, 0xFF}, {31995, 0xFF},
      {31996, 0xEF}, {32027, 0xEB}, {32028, 0x00}, {32767, 0x00}};
  for (auto [index, value] : landmarks) EXPECT_EQ(out[index], value) << "byte " << index;
  for (int i = 32028; i < 32768; ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
}

TEST_F(AdcFramesTest, DecodesFramesByTheRules) {
  struct Case {
    std::string name;
    Stream stream;
    std::int32_t zero;
    std::vector<std::uint8_t> stored;  // expected from index 0 on
  };
  const Stream end{kMarker};
  const std::vector<Case> cases = {
      {"d5 to d12 of 0x0A50", Frame(0x0A50) + end, 0, {165}},
      {"less a zero adjustment of 5", Frame(0x0A50) + end, 5, {160}},
      {"less a zero adjustment of -3", Frame(0x0A50) + end, -3, {168}},
      {"3 less 5 wraps", Frame(0x0030) + end, 5, {254}},
      {"255 plus 1 wraps", Frame(0x0FF0) + end, -1, {0}},
      {"only the adjustment's low 8 bits count", Frame(0x0A50) + end, 261, {160}},
      {"15 clocked bits store nothing", Frame(0xFFFF, 15) + Frame(0x0A50) + end, 0, {165}},
      {"a frame cut by the read's start is dropped",
       Drop(Frame(0x0FF0), 4) + Frame(0x0A50) + end,
       0,
       {165}},
      {"a marker's own clock and data bits add nothing",
       Stream{0x2C} + Drop(Frame(0x0A50), 1) + Stream{0x2C},
       0,
       {165}},
      {"two frames without a marker between store the first", Frame(0x0A50, 32) + end, 0, {165}},
      {"the 33rd bit weighs 0x8000 again and carries", Frame(0x0FF0, 48) + end, 0, {254}},
      {"of several markers only the first stores",
       Frame(0x0A50) + Stream{kMarker, kMarker, 0x3F} + Frame(0x0030) + end,
       0,
       {165, 3}},
      {"bytes without clock or marker change nothing",
       Stream{kMarker, 0x08, 0x08, 0x13} + Drop(Frame(0x0A50), 1) + end,
       0,
       {165}},
      {"no marker, no sample", Drop(Frame(0x0A50), 1), 0, {}},
  };
  for (const auto& c : cases) {
    samples_.fill(7);
    EXPECT_EQ(Decode(c.stream, c.zero), c.stored.size()) << c.name;
    for (std::size_t i = 0; i < 641; ++i) {
      const std::uint8_t expected = i < c.stored.size() ? c.stored[i] : 0;
      ASSERT_EQ(samples_[i], expected) << c.name << ", entry " << i;
    }
    EXPECT_EQ(samples_[641], 7) << c.name << ": entries above 640 are kept";
  }
}

TEST_F(AdcFramesTest, AnEchoOfThePatternYields941FullScaleSamples) {
  std::vector<std::uint8_t> pattern(32768, 0);
  acquisition::FillClockPattern(pattern);
  Stream echo(acquisition::kPinStateReadBytes, 0);
  for (int i = 0; i < acquisition::kPatternWriteBytes; ++i) {
    const std::uint8_t sent = pattern[i];
    const bool clock = sent & 0x04, frame = sent & 0x10;
    echo[i] = static_cast<std::uint8_t>((sent & 0x14) | (frame ? 0x20 : 0) | (clock ? 0x08 : 0));
  }
  samples_.fill(9);
  EXPECT_EQ(acquisition::DecodePinStates(echo.data(), echo.size(), 0, samples_), 941u);
  for (int i = 0; i < 941; ++i) ASSERT_EQ(samples_[i], 255) << i;
  EXPECT_EQ(samples_[941], 9) << "the last frame is never closed by a marker";
}

TEST_F(AdcFramesTest, StoresNoMoreThan1001SamplesFrom1927ShortFrames) {
  Stream s;
  for (std::uint32_t k = 0; k < 1927; ++k) {
    s.push_back(kMarker);
    for (int bit = 0; bit < 16; ++bit) {  // 16 clocked bytes, no low bytes
      s.push_back((((k % 256) << 4) >> (15 - bit)) & 1 ? 0x0C : 0x04);
    }
  }
  s.push_back(kMarker);
  ASSERT_EQ(s.size(), 1927u * 17 + 1);
  EXPECT_EQ(Decode(s), 1001u);
  EXPECT_EQ(samples_[0], 0);
  EXPECT_EQ(samples_[999], 999 % 256);
  EXPECT_EQ(samples_[1000], 1000 % 256) << "the 1001st frame is the last stored";
}

// The decoder works on whole blocks of bytes at a time; random streams with
// dense markers and clocks must give exactly what the byte rules give.
TEST_F(AdcFramesTest, MatchesTheByteRulesOnRandomStreams) {
  std::mt19937 random(12345);
  const std::vector<std::uint8_t> alphabet = {0x20, 0x24, 0x2C, 0x04, 0x0C, 0x0C,
                                              0x00, 0x08, 0x10, 0xFF, 0xEB, 0xC4};
  for (int round = 0; round < 40; ++round) {
    Stream s;
    if (round % 2 == 0) {
      const int markerEvery = 8 + round * 3;  // from very short frames to none stored
      s.resize(acquisition::kPinStateReadBytes);
      for (auto& b : s) {
        b = alphabet[random() % alphabet.size()];
        if ((b & 0x20) && random() % markerEvery) b = 0x0C ^ (random() & 0x08);
      }
    } else {
      // Frames as the chip returns them, with now and then a byte replaced.
      while (s.size() < acquisition::kPinStateReadBytes) {
        s = s + Stream{kMarker} + Frame(random() & 0xFFFF);
      }
      s.resize(acquisition::kPinStateReadBytes);
      for (auto& b : s) {
        if (random() % (20 * round) == 0) b = alphabet[random() % alphabet.size()];
      }
    }
    const auto zeroAdjust = static_cast<std::int32_t>(random() % 200) - 100;
    samples_.fill(0);
    const std::size_t stored =
        acquisition::DecodePinStates(s.data(), s.size(), zeroAdjust, samples_);
    const auto expected = test_support::ReferenceDecode(s, zeroAdjust);
    ASSERT_EQ(stored, expected.size()) << "round " << round;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(samples_[i], expected[i]) << "round " << round << " entry " << i;
    }
    for (std::size_t i = expected.size(); i < 641; ++i) ASSERT_EQ(samples_[i], 0);
  }
}

class AcquireSamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = &test_support::InstallFakeDriver();
    acquisition::FillClockPattern(session_.OutBuffer());
    ASSERT_EQ(session_.OpenDeviceByDescription("USB <-> Serial"), FT_OK);
    session_.DisableErrorReports();
    session_.SetTimeBase(27200);
    driver_->calls.clear();
  }
  void TearDown() override { ftd2xx::InstallDriver(nullptr); }

  test_support::FakeDriver* driver_ = nullptr;
  device::Session session_;
  acquisition::Samples samples_{};
};

TEST_F(AcquireSamplesTest, PurgesWritesReadsAndDecodes) {
  driver_->readStream = Frame(0x0A50) + Stream{kMarker};
  const acquisition::CycleOutcome outcome = acquisition::AcquireSamples(session_, 5, samples_);
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"Purge(1)", "Purge(2)", "Write(32640)", "Read(5440)"}))
      << "a read that comes back short ends there";
  EXPECT_EQ(driver_->lastWrite[0], 0xFF) << "the pattern goes out";
  EXPECT_EQ(driver_->lastWrite[3], 0xEB);
  EXPECT_EQ(outcome.decodedCount, 1u);
  EXPECT_FALSE(outcome.abandoned);
  EXPECT_EQ(outcome.failure, FT_OK);
  EXPECT_EQ(samples_[0], 160) << "165 less the zero adjustment";
}

// A failing step does not stop the cycle: what was read is decoded, and the
// first failure is named.
TEST_F(AcquireSamplesTest, AFailingStepIsNamedAndTheCycleGoesOn) {
  for (const std::string step : {"Purge", "Write", "Read"}) {
    driver_->readStream = Frame(0x0A50) + Stream{kMarker};
    driver_->statuses = {{step, FT_IO_ERROR}};
    const acquisition::CycleOutcome outcome = acquisition::AcquireSamples(session_, 0, samples_);
    EXPECT_EQ(outcome.failure, FT_IO_ERROR) << step;
    EXPECT_FALSE(outcome.abandoned) << step;
    EXPECT_EQ(samples_[0], 165) << step;
  }
}

TEST_F(AcquireSamplesTest, AnAbandonedCycleLeavesTheSamplesAlone) {
  samples_.fill(33);
  driver_->readStream.assign(32768, 0x20);
  int reads = 0;
  driver_->beforeCall = [&](const std::string& operation) { reads += operation == "Read"; };
  const acquisition::CycleOutcome outcome =
      acquisition::AcquireSamples(session_, 0, samples_, [&] { return reads == 2; });
  EXPECT_TRUE(outcome.abandoned);
  EXPECT_EQ(reads, 2) << "abandoned between chunks";
  EXPECT_EQ(samples_[0], 33);
  driver_->beforeCall = nullptr;
}

// A recorder cycle sends only the pattern's first eight frames and reads
// them with room for a lead of idle pin states; its samples come from those
// bytes alone.
TEST_F(AcquireSamplesTest, ARecorderCycleSendsAndReadsOnlyTheFramesItAverages) {
  Stream stream;
  for (std::uint32_t code : {0x0100u, 0x0200u, 0x0A50u, 0x0300u, 0x0400u, 0x0500u}) {
    stream = stream + Frame(code);
  }
  driver_->readStream = stream + Stream{kMarker};
  const acquisition::CycleOutcome outcome =
      acquisition::AcquireSamples(session_, 0, samples_, {}, acquisition::CycleLength::kRecorder);
  const std::int32_t readBytes = acquisition::RecorderReadBytes(27200);
  EXPECT_EQ(acquisition::kRecorderPatternBytes, 8 * 34);
  EXPECT_EQ(readBytes, 8 * 34 + 5440) << "50 ms of the chip's bytes for the lead";
  EXPECT_EQ(acquisition::RecorderReadBytes(2720), 8 * 34 + 544);
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"Purge(1)", "Purge(2)", "Write(272)", "Read(5440)"}))
      << "the read's first chunk comes back short and ends it";
  EXPECT_TRUE(std::equal(driver_->lastWrite.begin(), driver_->lastWrite.end(),
                         session_.OutBuffer().begin()))
      << "the pattern's own first bytes";
  EXPECT_EQ(outcome.decodedCount, 6u);
  EXPECT_EQ(samples_[2], 165);
  EXPECT_EQ(samples_[5], 0x50);
}

// When the short read holds fewer samples than the recorder averages (a long
// lead, or no converter answering), a full cycle follows and its samples
// stand, as if the recorder had taken a full cycle from the start.
TEST_F(AcquireSamplesTest, ARecorderCycleShortOfSamplesIsTakenAgainInFull) {
  samples_.fill(33);
  driver_->readStream = Frame(0x0A50) + Frame(0x0A50) + Stream{kMarker};
  const acquisition::CycleOutcome outcome =
      acquisition::AcquireSamples(session_, 0, samples_, {}, acquisition::CycleLength::kRecorder);
  const std::vector<std::string> writes = {driver_->calls[2], driver_->calls[6]};
  EXPECT_EQ(writes, (std::vector<std::string>{"Write(272)", "Write(32640)"}));
  EXPECT_EQ(outcome.decodedCount, 2u);
  EXPECT_EQ(samples_[1], 165);
  EXPECT_EQ(samples_[2], 0) << "cleared as a full cycle clears it";
}

}  // namespace
