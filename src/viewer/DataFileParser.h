#pragma once
// Reads the recorder's data file, piece by piece as it arrives: the header
// (start date and time, TIME STEP, VOLTAGE STEP, the column names) and the
// numbered rows, into a Recording. Whatever cannot be read is noted with its
// line number and left out; the rest is kept. Standard library only.
//
// The file as the recorder writes it:
//   DATE: 16 Dec 2026 08:00:12      (the writer's short date and long time)
//   TIME STEP: 1 = 10 s
//   VOLTAGE STEP: 1 = 0,01 V        (0.01 V × the divider, the writer's separator)
//   (empty)
//   N    VALUE
//   (empty)
//   1 43
//   2 44 ...                        (every line ended by CR LF)

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/Recording.h"

namespace viewer {

// What the header says, as far as it could be read.
struct DataFileHeader {
  // The DATE line's text after "DATE:", as written (the writer's encoding);
  // empty when there is none.
  std::string startText;
  std::uint64_t startLine = 0;  // its line number; 0 when there is none
  // Seconds from one row number to the next: TIME STEP, else 1.
  double secondsPerRow = 1.0;
  // The input divider's factor, 1, 10 or 100: VOLTAGE STEP over 0.01 V,
  // rounded to the nearest; else 1.
  std::int32_t dividerFactor = 1;
};

// Why a line was left out, or what had to be assumed.
enum class Problem {
  // DATE missing (noted here) or not a date (noted by the caller, who reads dates)
  kStartUnreadable,
  kTimeStepUnreadable,     // TIME STEP missing or not understood: 1 s assumed
  kVoltageStepUnreadable,  // VOLTAGE STEP missing or not understood: 1:1 assumed
  kNotHeader,              // a line before the rows that belongs to no header
  kNotARow,                // a line among the rows that is not "NUMBER VALUE"
  kOutOfOrder,             // a row whose number is not above the one before
  kOutOfRange,             // a row number or value too large for a recording
  kIncomplete,             // the last line, not ended (the rest not written yet, or torn)
};
inline constexpr std::size_t kProblemKinds = 8;

// The problems met, each with how many lines it hit and the first of them.
class ReadingNotes {
 public:
  static constexpr std::size_t kLinesKept = 3;
  // `line` 0: the whole file (a header line that is missing).
  void Note(Problem problem, std::uint64_t line);
  std::uint64_t Count(Problem problem) const { return entries_[Index(problem)].count; }
  // The first lines noted, up to kLinesKept.
  std::vector<std::uint64_t> Lines(Problem problem) const;
  bool Empty() const;
  // One line for people: "line 9: not a row, left out; lines 20 and 31: row
  // number not above the one before, left out; ..." ("" when empty).
  std::string Text() const;

 private:
  struct Entry {
    std::uint64_t count = 0;
    std::array<std::uint64_t, kLinesKept> lines{};
  };
  static std::size_t Index(Problem problem) { return static_cast<std::size_t>(problem); }
  std::array<Entry, kProblemKinds> entries_{};
};

class DataFileParser {
 public:
  // Lines longer than this are no header line and no row; they are skipped
  // without being kept, so that a file without line ends costs no memory.
  static constexpr std::size_t kLongestLine = 256;

  explicit DataFileParser(Recording& rows) : rows_(rows) {}

  // Reads the lines `bytes` completes; a last line without its end waits for
  // the next call. Rows go to the recording (its summary is the caller's).
  void Feed(std::string_view bytes);

  const DataFileHeader& Header() const { return header_; }
  // Lines ended so far.
  std::uint64_t LinesRead() const { return lines_; }
  // Whether bytes of a line not yet ended wait.
  bool LineWaiting() const { return waiting_ > 0; }
  // The problems so far; a header without TIME STEP or VOLTAGE STEP counts
  // once rows have begun, a line not yet ended as incomplete.
  ReadingNotes Notes() const;

 private:
  void ReadLine(std::string_view line);
  void ReadHeaderLine(std::string_view line);
  void ReadRow(std::string_view line);

  Recording& rows_;
  DataFileHeader header_;
  ReadingNotes notes_;
  bool rowsBegun_ = false;
  bool timeStepSeen_ = false;
  bool voltageStepSeen_ = false;
  std::uint64_t lines_ = 0;
  // The line not yet ended: its first kLongestLine bytes, and how many it has.
  std::string pending_;
  std::size_t waiting_ = 0;
};

// A decimal number as the header writes it: digits, and optionally any
// decimal separator (one or more bytes that are no digit or space) followed
// by digits. Surrounding spaces are allowed. Nothing when it is none.
std::optional<double> ParseHeaderNumber(std::string_view text);

// The divider factor (1, 10 or 100) whose step, 0.01 V × factor, is nearest
// to `voltsPerCount` (on a logarithmic scale); nothing when it is not positive.
std::optional<std::int32_t> DividerForStep(double voltsPerCount);

}  // namespace viewer
