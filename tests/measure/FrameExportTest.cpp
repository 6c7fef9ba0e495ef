#include "measure/FrameExport.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measure/Measurements.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Samples 0 to count - 1 of a ramp, so every row is told apart.
std::vector<std::uint8_t> Ramp(std::size_t count) {
  std::vector<std::uint8_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(i * 7 % 256);
  return samples;
}

// Every decoded sample, one row each: index, time from the first, volts
// through the divider, and whether the trace shows it.
TEST(FrameExport, TheWholeFrameAsCsv) {
  const std::vector<std::uint8_t> samples = Ramp(1001);
  const std::string text = measure::FrameCsv(samples, 941, 5, 0.0003125, 10);
  ASSERT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 942u) << "a header and the 941 decoded samples, not the entries after";
  EXPECT_EQ(lines[0], "sample,time_s,volts,on_screen");
  for (std::size_t i = 0; i < 941; ++i) {
    const bool shown = i >= 5 && i < 325;
    std::istringstream row(lines[i + 1]);
    std::string index, time, volts, onScreen;
    ASSERT_TRUE(std::getline(row, index, ',') && std::getline(row, time, ',') &&
                std::getline(row, volts, ',') && std::getline(row, onScreen))
        << lines[i + 1];
    EXPECT_EQ(index, std::to_string(i));
    // Every sample's own time, to the nanosecond: 0.2940625 s is not 0.294062.
    EXPECT_NEAR(std::stod(time), static_cast<double>(i) * 0.0003125, 1e-12) << lines[i + 1];
    EXPECT_EQ(volts, measure::NumberText(measure::SampleVolts(samples[i], 10)));
    EXPECT_EQ(onScreen, shown ? "1" : "0") << i;
  }
  EXPECT_EQ(lines[1], "0,0," + measure::NumberText((127 - 0) * 2.5 / 255 * 10) + ",0");
  EXPECT_EQ(lines[941].substr(0, 12), "940,0.29375,") << "time in seconds, a dot";
  EXPECT_EQ(lines[322].substr(0, 14), "321,0.1003125,") << "seven digits where they are";
  EXPECT_EQ(lines[6].substr(lines[6].size() - 2), ",1") << "the screen's first sample";
  EXPECT_EQ(lines[325].substr(lines[325].size() - 2), ",1") << "the screen's last sample";
  EXPECT_EQ(lines[326].substr(lines[326].size() - 2), ",0");
  // A trace near the end: the screen runs past the decoded samples.
  const std::vector<std::string> late = Lines(measure::FrameCsv(samples, 700, 640, 0.001, 1));
  ASSERT_EQ(late.size(), 701u);
  EXPECT_EQ(late[640].back(), '0');
  EXPECT_EQ(late[641].back(), '1');
  EXPECT_EQ(late[700].back(), '1');
}

TEST(FrameExport, TheWavRateIsTheNearestWholeRate) {
  EXPECT_EQ(measure::WavSampleRate(measure::SecondsPerSample(27200)), 3200);
  EXPECT_EQ(measure::WavSampleRate(measure::SecondsPerSample(2720)), 320);
  EXPECT_EQ(measure::WavSampleRate(measure::SecondsPerSample(90666)), 10667);
  EXPECT_EQ(measure::WavSampleRate(measure::SecondsPerSample(9065)), 1066);
  EXPECT_EQ(measure::WavSampleRate(0), 0);
}

class WavFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("tarvix-wav-" + std::to_string(::getpid()) + ".wav");
  }
  void TearDown() override { fs::remove(path_); }

  // Writes `bytes` and reads them back with libsndfile.
  std::vector<float> ReadBack(const std::vector<std::uint8_t>& bytes, SF_INFO& info) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    info = {};
    SNDFILE* file = sf_open(path_.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    return frames;
  }

  fs::path path_;
};

// A mono WAV of 32-bit floats at the frame's rate: every decoded sample in
// volts through the divider, even beyond an audio file's usual +-1.
TEST_F(WavFile, HoldsEveryDecodedSampleInVolts) {
  const std::vector<std::uint8_t> samples = Ramp(1001);
  for (const std::int32_t factor : {1, 100}) {
    std::string error;
    const std::vector<std::uint8_t> wav =
        measure::FrameWav(samples, 941, measure::SecondsPerSample(90666), factor, error);
    ASSERT_FALSE(wav.empty()) << error;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    SF_INFO info{};
    const std::vector<float> volts = ReadBack(wav, info);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 10667);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(volts.size(), 941u);
    for (std::size_t i = 0; i < volts.size(); ++i) {
      EXPECT_EQ(volts[i], static_cast<float>(measure::SampleVolts(samples[i], factor))) << i;
    }
    // The file lasts as long as the frame, within one sample.
    const double span = 941 * measure::SecondsPerSample(90666);
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, span,
                measure::SecondsPerSample(90666));
  }
  std::string error;
  EXPECT_TRUE(measure::FrameWav(samples, 941, 0, 1, error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
