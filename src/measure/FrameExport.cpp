#include "measure/FrameExport.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "measure/Measurements.h"

namespace measure {

namespace {

// A file in memory for libsndfile's virtual I/O: the WAV is made whole
// before anything is written, so the file on disk is written as every other
// file the program writes (locked, then written whole).
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  sf_count_t position = 0;
};

MemoryFile& FileOf(void* user) {
  return *static_cast<MemoryFile*>(user);
}

sf_count_t Length(void* user) {
  return static_cast<sf_count_t>(FileOf(user).bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = FileOf(user);
  const sf_count_t base = whence == SEEK_CUR   ? file.position
                          : whence == SEEK_END ? static_cast<sf_count_t>(file.bytes.size())
                                               : 0;
  if (base + offset < 0) return -1;
  file.position = base + offset;
  return file.position;
}

sf_count_t Read(void* data, sf_count_t count, void* user) {
  MemoryFile& file = FileOf(user);
  const auto size = static_cast<sf_count_t>(file.bytes.size());
  const sf_count_t available = std::clamp<sf_count_t>(size - file.position, 0, count);
  if (available > 0) {
    std::memcpy(data, file.bytes.data() + file.position, static_cast<std::size_t>(available));
  }
  file.position += available;
  return available;
}

sf_count_t Write(const void* data, sf_count_t count, void* user) {
  MemoryFile& file = FileOf(user);
  const auto end = static_cast<std::size_t>(file.position + count);
  if (end > file.bytes.size()) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.position, data, static_cast<std::size_t>(count));
  file.position += count;
  return count;
}

sf_count_t Tell(void* user) {
  return FileOf(user).position;
}

// A sample's time, with the digits that tell it from its neighbours: up to 9
// significant ones, where a level needs no more than 6.
std::string TimeText(double seconds) {
  std::array<char, 32> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::general, 9);
  return std::string(text.data(), result.ptr);
}

}  // namespace

std::string FrameCsv(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                     std::size_t screenStart, double secondsPerSample, std::int32_t dividerFactor) {
  const std::size_t count = std::min(decodedCount, samples.size());
  std::string text = "sample,time_s,volts,on_screen\n";
  text.reserve(text.size() + count * 28);
  for (std::size_t i = 0; i < count; ++i) {
    const bool onScreen = i >= screenStart && i - screenStart < kScreenPoints;
    text += std::to_string(i);
    text += ',';
    text += TimeText(static_cast<double>(i) * secondsPerSample);
    text += ',';
    text += NumberText(SampleVolts(samples[i], dividerFactor));
    text += onScreen ? ",1\n" : ",0\n";
  }
  return text;
}

int WavSampleRate(double secondsPerSample) {
  if (!(secondsPerSample > 0)) return 0;
  const double rate = std::round(1.0 / secondsPerSample);
  return rate > std::numeric_limits<int>::max() ? 0 : std::max(1, static_cast<int>(rate));
}

std::vector<std::uint8_t> FrameWav(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                                   double secondsPerSample, std::int32_t dividerFactor,
                                   std::string& error) {
  error.clear();
  SF_INFO info{};
  info.samplerate = WavSampleRate(secondsPerSample);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (info.samplerate <= 0) {
    error = "no sample rate for a time of " + NumberText(secondsPerSample) + " s per sample";
    return {};
  }
  MemoryFile file;
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sound == nullptr) {
    error = sf_strerror(nullptr);
    return {};
  }
  const std::size_t count = std::min(decodedCount, samples.size());
  std::vector<float> volts(count);
  for (std::size_t i = 0; i < count; ++i) {
    volts[i] = static_cast<float>(SampleVolts(samples[i], dividerFactor));
  }
  const sf_count_t written = sf_writef_float(sound, volts.data(), static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count)) error = sf_strerror(sound);
  // Closing writes the header's final lengths.
  if (sf_close(sound) != 0 && error.empty()) error = "the WAV file could not be completed";
  if (!error.empty()) return {};
  return std::move(file.bytes);
}

}  // namespace measure
