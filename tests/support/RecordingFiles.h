#pragma once
// Data files for the recording viewer's tests: a header as the recorder
// writes it and rows, written whole or appended, as the recorder would.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace test_support {

// The six header lines, CR LF ended.
inline std::string RecordingHeader(const std::string& date = "16 Dec 2026 08:00:12",
                                   int secondsPerRow = 1, const std::string& voltageStep = "0.01") {
  return "DATE: " + date + "\r\nTIME STEP: 1 = " + std::to_string(secondsPerRow) +
         " s\r\nVOLTAGE STEP: 1 = " + voltageStep + " V\r\n\r\nN    VALUE\r\n\r\n";
}

// Rows first..last with a value that a row's number gives: a sawtooth from
// -100 to 99.
inline std::int16_t SawtoothValue(std::int64_t number) {
  return static_cast<std::int16_t>(number % 200 - 100);
}
inline std::string SawtoothRows(std::int64_t first, std::int64_t last) {
  std::string text;
  for (std::int64_t n = first; n <= last; ++n) {
    text += std::to_string(n) + " " + std::to_string(SawtoothValue(n)) + "\r\n";
  }
  return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

inline void AppendText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

}  // namespace test_support
