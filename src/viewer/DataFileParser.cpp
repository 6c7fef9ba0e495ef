#include "viewer/DataFileParser.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace viewer {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Reads the whole number in the digits at `at` into `value`, moving past
// them; false when there are none. Too many digits to count give the
// largest int64.
bool Digits(const char*& at, const char* end, std::int64_t& value) {
  const char* start = at;
  value = 0;
  for (; at != end && IsDigit(*at); ++at) {
    if (at - start < 18) value = value * 10 + (*at - '0');
  }
  if (at - start >= 18) value = std::numeric_limits<std::int64_t>::max();
  return at != start;
}

// "LABEL: 1 = NUMBER UNIT": the number, when it is one.
std::optional<double> StepValue(std::string_view rest, char unit) {
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view number = Trimmed(rest.substr(equals + 1));
  if (number.empty() || number.back() != unit) return std::nullopt;
  number.remove_suffix(1);
  return ParseHeaderNumber(number);
}

std::string Phrase(Problem problem, bool wholeFile) {
  switch (problem) {
    case Problem::kStartUnreadable:
      return wholeFile ? "no start date, times shown from the start"
                       : "start date not understood, times shown from the start";
    case Problem::kTimeStepUnreadable:
      return wholeFile ? "no TIME STEP, 1 s a row assumed"
                       : "TIME STEP not understood, 1 s a row assumed";
    case Problem::kVoltageStepUnreadable:
      return wholeFile ? "no VOLTAGE STEP, 1:1 assumed"
                       : "VOLTAGE STEP not understood, 1:1 assumed";
    case Problem::kNotHeader:
      return "not part of a header, left out";
    case Problem::kNotARow:
      return "not a row, left out";
    case Problem::kOutOfOrder:
      return "row number not above the one before, left out";
    case Problem::kOutOfRange:
      return "number out of range, left out";
    case Problem::kIncomplete:
      return "incomplete, not shown";
  }
  return {};
}

}  // namespace

void ReadingNotes::Note(Problem problem, std::uint64_t line) {
  Entry& entry = entries_[Index(problem)];
  if (entry.count < kLinesKept) entry.lines[entry.count] = line;
  ++entry.count;
}

std::vector<std::uint64_t> ReadingNotes::Lines(Problem problem) const {
  const Entry& entry = entries_[Index(problem)];
  const std::size_t kept = std::min<std::uint64_t>(entry.count, kLinesKept);
  return {entry.lines.begin(), entry.lines.begin() + static_cast<std::ptrdiff_t>(kept)};
}

bool ReadingNotes::Empty() const {
  for (const Entry& entry : entries_) {
    if (entry.count > 0) return false;
  }
  return true;
}

std::string ReadingNotes::Text() const {
  std::string text;
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    const Entry& entry = entries_[kind];
    if (entry.count == 0) continue;
    if (!text.empty()) text += "; ";
    const bool wholeFile = entry.count == 1 && entry.lines[0] == 0;
    if (!wholeFile) {
      const std::size_t kept = std::min<std::uint64_t>(entry.count, kLinesKept);
      text += kept == 1 ? "line " : "lines ";
      for (std::size_t i = 0; i < kept; ++i) {
        if (i > 0) text += i + 1 == kept && entry.count == kept ? " and " : ", ";
        text += std::to_string(entry.lines[i]);
      }
      if (entry.count > kept) text += " and " + std::to_string(entry.count - kept) + " more";
      text += ": ";
    }
    text += Phrase(static_cast<Problem>(kind), wholeFile);
  }
  return text;
}

void DataFileParser::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto* end = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const std::size_t length = end ? static_cast<std::size_t>(end - bytes.data()) : bytes.size();
    const std::string_view piece = bytes.substr(0, length);
    if (!end) {
      // The rest of the line comes later; only what a line may hold is kept.
      if (pending_.size() < kLongestLine) {
        pending_.append(piece.substr(0, kLongestLine - pending_.size()));
      }
      waiting_ += length;
      return;
    }
    bytes.remove_prefix(length + 1);
    if (waiting_ + length > kLongestLine) {
      ++lines_;
      notes_.Note(rowsBegun_ ? Problem::kNotARow : Problem::kNotHeader, lines_);
    } else if (waiting_ == 0) {
      ReadLine(piece);
    } else {
      pending_.append(piece);
      ReadLine(pending_);
    }
    pending_.clear();
    waiting_ = 0;
  }
}

void DataFileParser::ReadLine(std::string_view line) {
  ++lines_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (rowsBegun_) {
    ReadRow(line);
    return;
  }
  ReadHeaderLine(line);
}

void DataFileParser::ReadHeaderLine(std::string_view line) {
  const std::string_view text = Trimmed(line);
  if (text.empty()) return;
  if (IsDigit(text.front())) {
    // The first row ends the header.
    rowsBegun_ = true;
    if (header_.startLine == 0) notes_.Note(Problem::kStartUnreadable, 0);
    ReadRow(line);
    return;
  }
  const auto labelled = [&text](std::string_view label) { return text.starts_with(label); };
  if (labelled("DATE:") && header_.startLine == 0) {
    header_.startText = std::string(Trimmed(text.substr(5)));
    header_.startLine = lines_;
    return;
  }
  if (labelled("TIME STEP:") && !timeStepSeen_) {
    timeStepSeen_ = true;
    const std::optional<double> seconds = StepValue(text.substr(10), 's');
    if (seconds && *seconds > 0 && *seconds <= 1e7) {
      header_.secondsPerRow = *seconds;
    } else {
      notes_.Note(Problem::kTimeStepUnreadable, lines_);
    }
    return;
  }
  if (labelled("VOLTAGE STEP:") && !voltageStepSeen_) {
    voltageStepSeen_ = true;
    const std::optional<double> volts = StepValue(text.substr(13), 'V');
    const std::optional<std::int32_t> factor = volts ? DividerForStep(*volts) : std::nullopt;
    if (factor) {
      header_.dividerFactor = *factor;
    } else {
      notes_.Note(Problem::kVoltageStepUnreadable, lines_);
    }
    return;
  }
  if (text.starts_with("N") && Trimmed(text.substr(1)) == "VALUE" && text.size() > 6 &&
      IsBlank(text[1])) {
    return;
  }
  notes_.Note(Problem::kNotHeader, lines_);
}

void DataFileParser::ReadRow(std::string_view line) {
  const char* at = line.data();
  const char* end = at + line.size();
  while (at != end && IsBlank(*at)) ++at;
  if (at == end) return;  // an empty line holds nothing to leave out

  std::int64_t number = 0;
  const bool numbered = Digits(at, end, number);
  const char* gap = at;
  while (at != end && IsBlank(*at)) ++at;
  const bool negative = at != end && *at == '-';
  if (at != end && (*at == '-' || *at == '+')) ++at;
  std::int64_t magnitude = 0;
  const bool valued = gap != at && Digits(at, end, magnitude);
  while (at != end && IsBlank(*at)) ++at;
  if (!numbered || !valued || at != end) {
    notes_.Note(Problem::kNotARow, lines_);
    return;
  }

  const std::int64_t value = negative ? -magnitude : magnitude;
  if (number > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    notes_.Note(Problem::kOutOfRange, lines_);
    return;
  }
  if (!rows_.Empty() && number <= rows_.Numbers().back()) {
    notes_.Note(Problem::kOutOfOrder, lines_);
    return;
  }
  rows_.Append(static_cast<std::int32_t>(number), static_cast<std::int16_t>(value));
}

ReadingNotes DataFileParser::Notes() const {
  ReadingNotes notes = notes_;
  if (rowsBegun_ && !timeStepSeen_) notes.Note(Problem::kTimeStepUnreadable, 0);
  if (rowsBegun_ && !voltageStepSeen_) notes.Note(Problem::kVoltageStepUnreadable, 0);
  if (waiting_ > 0) notes.Note(Problem::kIncomplete, lines_ + 1);
  return notes;
}

std::optional<double> ParseHeaderNumber(std::string_view text) {
  // Read by hand: the C library's conversions follow the process's locale.
  text = Trimmed(text);
  const char* at = text.data();
  const char* end = at + text.size();
  const auto digits = [&at, end](double& value, double& scale) {
    const char* start = at;
    for (; at != end && IsDigit(*at) && at - start < 15; ++at) {
      value = value * 10 + (*at - '0');
      scale *= 10;
    }
    return at != start && (at == end || !IsDigit(*at));
  };
  double whole = 0;
  double wholeScale = 1;
  if (!digits(whole, wholeScale)) return std::nullopt;
  if (at == end) return whole;
  // The separator: whatever stands between the digits (one character of the
  // writer's locale, in its encoding).
  const char* separator = at;
  while (at != end && !IsDigit(*at) && !IsBlank(*at)) ++at;
  if (at - separator > 4) return std::nullopt;
  double fraction = 0;
  double fractionScale = 1;
  if (!digits(fraction, fractionScale) || at != end) return std::nullopt;
  return whole + fraction / fractionScale;
}

std::optional<std::int32_t> DividerForStep(double voltsPerCount) {
  if (!(voltsPerCount > 0) || !std::isfinite(voltsPerCount)) return std::nullopt;
  const double decades = std::round(std::log10(voltsPerCount / 0.01));
  if (decades <= 0) return 1;
  if (decades >= 2) return 100;
  return 10;
}

}  // namespace viewer
