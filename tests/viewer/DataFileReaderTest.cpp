#include "viewer/DataFileReader.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdio>

#include "support/LargestAllocation.h"
#include "support/RecordingFiles.h"

namespace {

using Change = viewer::DataFileReader::Change;
using test_support::AppendText;
using test_support::RecordingHeader;
using test_support::SawtoothRows;
using test_support::WriteText;

class DataFileReaderTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return folder_.filePath(name).toStdString(); }
  QTemporaryDir folder_;
};

TEST_F(DataFileReaderTest, ReadsTheWholeFileThenWhatIsAddedAsItGrows) {
  const std::string path = Path("data.txt");
  WriteText(path, RecordingHeader() + SawtoothRows(1, 3));
  viewer::DataFileReader reader(path);
  EXPECT_EQ(reader.Refresh(), Change::kReread);
  EXPECT_EQ(reader.Rows().Size(), 3u);
  EXPECT_EQ(reader.Refresh(), Change::kNone);

  AppendText(path, SawtoothRows(4, 5));
  EXPECT_EQ(reader.Refresh(), Change::kAppended);
  ASSERT_EQ(reader.Rows().Size(), 5u);
  EXPECT_EQ(reader.Rows().Numbers().back(), 5);
  EXPECT_EQ(reader.Rows().RangeExtent(0, 5).count, 5u);

  // A row written in two pieces is taken once whole.
  AppendText(path, "6 1");
  EXPECT_EQ(reader.Refresh(), Change::kAppended);
  EXPECT_EQ(reader.Rows().Size(), 5u);
  EXPECT_EQ(reader.Notes().Count(viewer::Problem::kIncomplete), 1u);
  AppendText(path, "2\r\n");
  EXPECT_EQ(reader.Refresh(), Change::kAppended);
  EXPECT_EQ(reader.Rows().Values().back(), 12);
  EXPECT_TRUE(reader.Notes().Empty()) << reader.Notes().Text();
  EXPECT_TRUE(reader.Error().empty());
}

TEST_F(DataFileReaderTest, ANewRecordingUnderTheSameNameIsReadFromItsStart) {
  const std::string path = Path("data.txt");
  WriteText(path, RecordingHeader("16 Dec 2026 08:00:12") + SawtoothRows(1, 50));
  viewer::DataFileReader reader(path);
  reader.Refresh();
  ASSERT_EQ(reader.Rows().Size(), 50u);
  // Emptied and begun again: shorter, then longer than before.
  WriteText(path, RecordingHeader("16 Dec 2026 09:00:00") + SawtoothRows(1, 2));
  EXPECT_EQ(reader.Refresh(), Change::kReread);
  EXPECT_EQ(reader.Rows().Size(), 2u);
  WriteText(path, RecordingHeader("16 Dec 2026 10:00:00") + SawtoothRows(1, 80));
  EXPECT_EQ(reader.Refresh(), Change::kReread);
  EXPECT_EQ(reader.Rows().Size(), 80u);
  EXPECT_EQ(reader.Header().startText, "16 Dec 2026 10:00:00");
  // Another file moved in under the name.
  const std::string other = Path("other.txt");
  WriteText(other, RecordingHeader("16 Dec 2026 10:00:00") + SawtoothRows(1, 80));
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(reader.Refresh(), Change::kReread);
  EXPECT_EQ(reader.Rows().Size(), 80u);
}

TEST_F(DataFileReaderTest, AFileThatGoesAwayKeepsItsRowsAndSaysWhy) {
  const std::string path = Path("data.txt");
  WriteText(path, RecordingHeader() + SawtoothRows(1, 10));
  viewer::DataFileReader reader(path);
  reader.Refresh();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(reader.Refresh(), Change::kNone);
  EXPECT_EQ(reader.Error(), "No such file or directory");
  EXPECT_EQ(reader.Rows().Size(), 10u);
  WriteText(path, RecordingHeader() + SawtoothRows(1, 4));
  EXPECT_EQ(reader.Refresh(), Change::kReread);
  EXPECT_EQ(reader.Rows().Size(), 4u);
  EXPECT_TRUE(reader.Error().empty());
}

TEST_F(DataFileReaderTest, WhatIsNoFileToReadIsRefusedWithTheReason) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Path("missing.txt"), "No such file or directory"},
      {folder_.path().toStdString(), "Is a directory"},
      {fifo, "Not a regular file"},  // and the open does not wait for a writer
  };
  for (const auto& [path, reason] : cases) {
    viewer::DataFileReader reader(path);
    EXPECT_EQ(reader.Refresh(), Change::kNone) << path;
    EXPECT_EQ(reader.Error(), reason) << path;
    EXPECT_TRUE(reader.Rows().Empty());
  }
}

// A million rows, as a recording of eleven days at 1 s: the rows and their
// summary take no more than 16 bytes a row on the heap, counted by the C
// library's allocator, and are allocated once.
TEST_F(DataFileReaderTest, AMillionRowsTakeAtMostSixteenBytesARow) {
  const std::string path = Path("big.txt");
  constexpr std::size_t kRows = 1'000'000;
  {
    std::string text = RecordingHeader();
    text.reserve(14 * kRows);
    text += SawtoothRows(1, kRows);
    WriteText(path, text);
  }
  // In use: small blocks from the heap, large ones mapped on their own.
  const auto inUse = [] {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  test_support::ResetLargestAllocation();
  const std::size_t before = inUse();
  viewer::DataFileReader reader(path);
  reader.Refresh();
  const std::size_t held = inUse() - before;
  ASSERT_EQ(reader.Rows().Size(), kRows);
  EXPECT_LE(reader.Rows().BytesHeld(), 8 * kRows);
  if (test_support::AllocationsTracked()) {
    EXPECT_LE(held, 16 * kRows) << static_cast<double>(held) / static_cast<double>(kRows)
                                << " bytes a row";
    // The numbers' array is the largest block: reserved for the rows found.
    EXPECT_LE(test_support::LargestAllocation(), 4 * kRows + 4096);
  }
}

}  // namespace
