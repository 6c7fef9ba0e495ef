#include "viewer/DataFileParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using viewer::DataFileParser;
using viewer::Problem;
using viewer::Recording;

const std::string kHeader =
    "DATE: 16 Dec 2026 08:00:12\r\n"
    "TIME STEP: 1 = 10 s\r\n"
    "VOLTAGE STEP: 1 = 0.1 V\r\n"
    "\r\n"
    "N    VALUE\r\n"
    "\r\n";

struct Read {
  Recording rows;
  std::unique_ptr<DataFileParser> parser = std::make_unique<DataFileParser>(rows);
};

std::unique_ptr<Read> ReadText(const std::string& text) {
  auto read = std::make_unique<Read>();
  read->parser->Feed(text);
  read->rows.UpdateSummary();
  return read;
}

std::vector<std::pair<std::int32_t, std::int16_t>> RowsOf(const Recording& rows) {
  std::vector<std::pair<std::int32_t, std::int16_t>> pairs;
  for (std::size_t i = 0; i < rows.Size(); ++i)
    pairs.emplace_back(rows.Numbers()[i], rows.Values()[i]);
  return pairs;
}

TEST(DataFileParser, ReadsTheHeaderAndTheRowsTheRecorderWrites) {
  const auto read = ReadText(kHeader + "1 43\r\n2 -128\r\n3 127\r\n");
  const viewer::DataFileHeader& header = read->parser->Header();
  EXPECT_EQ(header.startText, "16 Dec 2026 08:00:12");
  EXPECT_EQ(header.startLine, 1u);
  EXPECT_EQ(header.secondsPerRow, 10.0);
  EXPECT_EQ(header.dividerFactor, 10);
  EXPECT_EQ(RowsOf(read->rows),
            (std::vector<std::pair<std::int32_t, std::int16_t>>{{1, 43}, {2, -128}, {3, 127}}));
  EXPECT_TRUE(read->parser->Notes().Empty()) << read->parser->Notes().Text();
  EXPECT_EQ(read->parser->LinesRead(), 9u);
}

TEST(DataFileParser, VoltageStepInAnyLocaleGivesTheNearestDivider) {
  struct Case {
    std::string line;
    std::int32_t factor;
  };
  const std::vector<Case> cases = {
      {"VOLTAGE STEP: 1 = 0.01 V", 1},
      {"VOLTAGE STEP: 1 = 0,01 V", 1},
      {"VOLTAGE STEP: 1 = 0,1 V", 10},
      {"VOLTAGE STEP: 1 = 1 V", 100},
      {"VOLTAGE STEP: 1 = 0\xD9\xAB"
       "1 V",
       10},  // the Arabic decimal separator, in UTF-8
      {"VOLTAGE STEP: 1 = 0.0098 V", 1},
      {"VOLTAGE STEP: 1 = 0.98 V", 100},
  };
  for (const Case& c : cases) {
    const auto read = ReadText("DATE: x\r\nTIME STEP: 1 = 1 s\r\n" + c.line + "\r\n1 5\r\n");
    EXPECT_EQ(read->parser->Header().dividerFactor, c.factor) << c.line;
    EXPECT_TRUE(read->parser->Notes().Empty()) << c.line << ": " << read->parser->Notes().Text();
  }
}

TEST(DataFileParser, HeaderNumbersAndDividers) {
  const std::vector<std::pair<std::string, std::optional<double>>> numbers = {
      {"1", 1.0},    {" 50 ", 50.0},  {"0,01", 0.01}, {"0.5", 0.5}, {"12'5", 12.5},
      {"", {}},      {"x", {}},       {"1.", {}},     {".5", {}},   {"1 2", {}},
      {"1.2.3", {}}, {"1,,,,,5", {}}, {"-1", {}},
  };
  for (const auto& [text, value] : numbers)
    EXPECT_EQ(viewer::ParseHeaderNumber(text), value) << text;
  const std::vector<std::pair<double, std::optional<std::int32_t>>> steps = {
      {0.01, 1}, {0.1, 10}, {1.0, 100}, {0.02, 1}, {0.04, 10}, {5.0, 100}, {0.0, {}}, {-0.1, {}}};
  for (const auto& [volts, factor] : steps)
    EXPECT_EQ(viewer::DividerForStep(volts), factor) << volts;
}

// Each bad line is left out with its line number, the rows around it kept.
TEST(DataFileParser, BadLinesAreLeftOutAndNotedWithTheirLineNumbers) {
  struct Case {
    std::string line;
    Problem problem;
  };
  const std::vector<Case> cases = {
      {"12 4x", Problem::kNotARow},
      {"abc", Problem::kNotARow},
      {"8 ", Problem::kNotARow},
      {"8 1 2", Problem::kNotARow},
      {"-8 1", Problem::kNotARow},
      {"8\x01"
       "1",
       Problem::kNotARow},
      {"DATE: 1 Jan 2026", Problem::kNotARow},
      {"3 5", Problem::kOutOfOrder},
      {"7 5", Problem::kOutOfOrder},
      {"9 40000", Problem::kOutOfRange},
      {"99999999999 1", Problem::kOutOfRange},
      {std::string(300, '7') + " 1", Problem::kNotARow},
  };
  for (const Case& c : cases) {
    const auto read = ReadText(kHeader + "6 1\r\n7 2\r\n" + c.line + "\r\n8 3\r\n");
    EXPECT_EQ(RowsOf(read->rows),
              (std::vector<std::pair<std::int32_t, std::int16_t>>{{6, 1}, {7, 2}, {8, 3}}))
        << c.line;
    const viewer::ReadingNotes notes = read->parser->Notes();
    EXPECT_EQ(notes.Count(c.problem), 1u) << c.line << ": " << notes.Text();
    EXPECT_EQ(notes.Lines(c.problem), std::vector<std::uint64_t>{9}) << c.line;
  }
}

TEST(DataFileParser, EmptyLinesAndBlanksAroundRowsAreNoFault) {
  const auto read = ReadText(kHeader + "1 1\r\n\r\n  2\t-2 \r\n\n3 +3\n");
  EXPECT_EQ(RowsOf(read->rows),
            (std::vector<std::pair<std::int32_t, std::int16_t>>{{1, 1}, {2, -2}, {3, 3}}));
  EXPECT_TRUE(read->parser->Notes().Empty()) << read->parser->Notes().Text();
}

TEST(DataFileParser, AHeaderThatDoesNotParseIsSaidAndDefaultsAreAssumed) {
  const auto read = ReadText(
      "DATE: 16 Dec 2026 08:00:12\r\n"
      "TIME STEP: one second\r\n"
      "garbage\r\n"
      "N    VALUE\r\n"
      "1 5\r\n");
  const viewer::ReadingNotes notes = read->parser->Notes();
  EXPECT_EQ(read->parser->Header().secondsPerRow, 1.0);
  EXPECT_EQ(read->parser->Header().dividerFactor, 1);
  EXPECT_EQ(notes.Lines(Problem::kTimeStepUnreadable), std::vector<std::uint64_t>{2});
  EXPECT_EQ(notes.Lines(Problem::kNotHeader), std::vector<std::uint64_t>{3});
  EXPECT_EQ(notes.Lines(Problem::kVoltageStepUnreadable), std::vector<std::uint64_t>{0});
  EXPECT_EQ(notes.Text(),
            "line 2: TIME STEP not understood, 1 s a row assumed; no VOLTAGE STEP, 1:1 assumed; "
            "line 3: not part of a header, left out");
  EXPECT_EQ(read->rows.Size(), 1u);
}

TEST(DataFileParser, RowsWithoutAnyHeaderAreReadAndTheMissingHeaderSaid) {
  const auto read = ReadText("1 5\r\n2 6\r\n");
  EXPECT_EQ(read->rows.Size(), 2u);
  EXPECT_EQ(read->parser->Notes().Text(),
            "no start date, times shown from the start; no TIME STEP, 1 s a row assumed; "
            "no VOLTAGE STEP, 1:1 assumed");
}

TEST(DataFileParser, AnUnendedLastLineWaitsAndIsSaidUntilItEnds) {
  Read read;
  read.parser->Feed(kHeader + "1 5\r\n2 4");
  EXPECT_EQ(read.rows.Size(), 1u);
  EXPECT_EQ(read.parser->Notes().Text(), "line 8: incomplete, not shown");
  read.parser->Feed("3\r\n3 1\r\n");
  EXPECT_EQ(RowsOf(read.rows),
            (std::vector<std::pair<std::int32_t, std::int16_t>>{{1, 5}, {2, 43}, {3, 1}}));
  EXPECT_TRUE(read.parser->Notes().Empty()) << read.parser->Notes().Text();
}

// The file may arrive in pieces of any size: every split reads the same.
TEST(DataFileParser, PiecesSplitAnywhereReadAsTheWhole) {
  const std::string text = kHeader + "1 5\r\n2 x\r\n3 -7\r\n2 1\r\n10 127\r\n";
  const auto whole = ReadText(text);
  for (std::size_t split = 0; split <= text.size(); ++split) {
    for (const std::size_t second : {split, (split + text.size()) / 2}) {
      Read read;
      read.parser->Feed(text.substr(0, split));
      read.parser->Feed(text.substr(split, second - split));
      read.parser->Feed(text.substr(second));
      EXPECT_EQ(RowsOf(read.rows), RowsOf(whole->rows)) << split << " " << second;
      EXPECT_EQ(read.parser->Notes().Text(), whole->parser->Notes().Text()) << split;
      EXPECT_EQ(read.parser->Header().startText, whole->parser->Header().startText) << split;
    }
  }
}

// A huge line without an end costs no memory: it is counted, not kept, and
// the rows after it are read.
TEST(DataFileParser, ALineLongerThanAnyRowIsSkippedWhateverItsLength) {
  Read read;
  read.parser->Feed(kHeader + "1 5\r\n");
  const std::string junk(1 << 20, 'x');
  for (int i = 0; i < 16; ++i) read.parser->Feed(junk);
  read.parser->Feed("\r\n2 6\r\n");
  EXPECT_EQ(read.rows.Size(), 2u);
  EXPECT_EQ(read.parser->Notes().Lines(Problem::kNotARow), std::vector<std::uint64_t>{8});
}

TEST(ReadingNotes, ManyLinesAreCountedAndTheFirstNamed) {
  viewer::ReadingNotes notes;
  for (const std::uint64_t line : {9, 12, 30, 31, 40}) notes.Note(Problem::kNotARow, line);
  notes.Note(Problem::kOutOfOrder, 20);
  notes.Note(Problem::kOutOfOrder, 21);
  notes.Note(Problem::kIncomplete, 1000007);
  EXPECT_EQ(notes.Text(),
            "lines 9, 12, 30 and 2 more: not a row, left out; lines 20 and 21: row number not "
            "above the one before, left out; line 1000007: incomplete, not shown");
}

}  // namespace
