/*
 * Checks the row storage and its summaries against plain loops over the same data. Most tests
 * append rows to a recording, call UpdateSummary and compare the extent and sum of many runs with
 * values worked out row by row from the vectors the rows came from. The column test goes one level
 * up: it turns row numbers into times, sorts the rows into columns itself and compares these with
 * the result of SummariseColumns. Runs are half open: first belongs to the run, last does not.
 */
#include "viewer/Recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "viewer/ColumnSummary.h"

namespace {

using viewer::Column;
using viewer::Extent;
using viewer::Recording;

// Values a recording could hold, from a fixed seed; numbers from 1 with a
// gap every so often, as rows missed while the instrument was away.
struct Rows {
  // Parallel to values: entry i of both vectors makes row i. The numbers rise strictly, which lets
  // the column test walk them once in order.
  std::vector<std::int32_t> numbers;
  std::vector<std::int16_t> values;
};

Rows MakeRows(std::size_t count, unsigned seed, int gapEvery = 0) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-128, 127);
  Rows rows;
  std::int32_t number = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // With gapEvery 97, rows 0 to 5 get the numbers 1, 2, 3, 4, 5 and 8. Testing gapEvery > 0
    // first keeps the remainder from being taken by zero; a gapEvery of 1 to 5 makes no gaps, as
    // no remainder reaches 5.
    number += gapEvery > 0 && i % static_cast<std::size_t>(gapEvery) == 5 ? 3 : 1;
    rows.numbers.push_back(number);
    rows.values.push_back(static_cast<std::int16_t>(value(random)));
  }
  return rows;
}

void Fill(Recording& recording, const Rows& rows, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) recording.Append(rows.numbers[i], rows.values[i]);
}

void ExpectRangesMatch(const Recording& recording, const Rows& rows, std::size_t first,
                       std::size_t last) {
  const Extent extent = recording.RangeExtent(first, last);
  ASSERT_EQ(extent.count, last > first ? last - first : 0) << first << ".." << last;
  std::int64_t sum = 0;
  for (std::size_t i = first; i < last; ++i) sum += rows.values[i];
  EXPECT_EQ(recording.RangeSum(first, last), sum) << first << ".." << last;
  // An empty run has no least or greatest value: min_element would return end, which must not be
  // dereferenced.
  if (last <= first) return;
  const auto begin = rows.values.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = rows.values.begin() + static_cast<std::ptrdiff_t>(last);
  EXPECT_EQ(extent.min, *std::min_element(begin, end)) << first << ".." << last;
  EXPECT_EQ(extent.max, *std::max_element(begin, end)) << first << ".." << last;
}

// Every run for short recordings, runs of every length class and at every
// alignment for long ones.
void ExpectAllRangesMatch(const Recording& recording, const Rows& rows) {
  const std::size_t size = rows.values.size();
  // Up to 70 rows there are at most 71 * 72 / 2 = 2556 runs, empty ones included. The number grows
  // with the square of the size, so longer recordings get 3000 drawn runs instead.
  if (size <= 70) {
    for (std::size_t first = 0; first <= size; ++first) {
      for (std::size_t last = first; last <= size; ++last) {
        ExpectRangesMatch(recording, rows, first, last);
      }
    }
    return;
  }
  std::mt19937 random(7);
  // Both bounds are inclusive, so last can equal size and a drawn run can take in the final row.
  std::uniform_int_distribution<std::size_t> at(0, size);
  for (int i = 0; i < 3000; ++i) {
    std::size_t first = at(random);
    std::size_t last = at(random);
    if (first > last) std::swap(first, last);
    ExpectRangesMatch(recording, rows, first, last);
  }
  ExpectRangesMatch(recording, rows, 0, size);
  ExpectRangesMatch(recording, rows, 1, size - 1);
}

TEST(RecordingSummary, ExtentAndSumOfAnyRunAreThoseOfItsRows) {
  for (const std::size_t size : {0, 1, 7, 8, 9, 63, 64, 65, 70, 513, 4097, 70001}) {
    SCOPED_TRACE(size);
    const Rows rows = MakeRows(size, static_cast<unsigned>(size));
    Recording recording;
    recording.Reserve(size);
    Fill(recording, rows, 0, size);
    recording.UpdateSummary();
    ExpectAllRangesMatch(recording, rows);
  }
}

TEST(RecordingSummary, RowsAddedPieceByPieceAreSummarisedAsIfReadAtOnce) {
  const Rows rows = MakeRows(30000, 3);
  Recording recording;
  std::size_t done = 0;
  // The running totals are 1, 2, 8, 9, 64, 72, 136, 137, 648, 9648 and 30000, so updates start
  // both on multiples of 8 and 64 and just past them. A larger total would make Fill read beyond
  // the rows.
  for (const std::size_t piece : {1, 1, 6, 1, 55, 8, 64, 1, 511, 9000, 20352}) {
    Fill(recording, rows, done, done + piece);
    done += piece;
    recording.UpdateSummary();
  }
  ASSERT_EQ(recording.Size(), rows.values.size());
  ExpectAllRangesMatch(recording, rows);
}

TEST(RecordingSummary, RowsNotYetSummarisedCountInTheExtent) {
  const Rows rows = MakeRows(5000, 11);
  Recording recording;
  Fill(recording, rows, 0, 4000);
  recording.UpdateSummary();
  // No UpdateSummary follows. The second run below takes 10 rows from before the boundary at 4000
  // and 700 from after it.
  Fill(recording, rows, 4000, 5000);
  ExpectRangesMatch(recording, rows, 0, 5000);
  ExpectRangesMatch(recording, rows, 3990, 4700);
}

TEST(RecordingRows, FirstRowFromANumberIsTheFirstAtOrAboveIt) {
  Recording recording;
  for (const std::int32_t number : {2, 3, 4, 9, 10, 20}) recording.Append(number, 0);
  // Pairs of a number and the expected row index: 5 is absent and gives row 3, which holds 9,
  // while 21 is above all numbers and gives 6, the row count.
  const std::vector<std::pair<std::int64_t, std::size_t>> cases = {
      {-5, 0}, {0, 0}, {2, 0}, {3, 1}, {5, 3}, {9, 3}, {11, 5}, {20, 5}, {21, 6}};
  for (const auto& [number, row] : cases) EXPECT_EQ(recording.FirstRowFrom(number), row) << number;
}

TEST(RecordingRows, ClearForgetsRowsAndSummary) {
  const Rows rows = MakeRows(1000, 5);
  Recording recording;
  Fill(recording, rows, 0, 1000);
  recording.UpdateSummary();
  recording.Clear();
  EXPECT_TRUE(recording.Empty());
  EXPECT_EQ(recording.RangeExtent(0, 10).count, 0u);
  // Another seed gives other values, so extents left over from the first fill would show up as
  // mismatches.
  const Rows again = MakeRows(300, 6);
  Fill(recording, again, 0, 300);
  recording.UpdateSummary();
  ExpectAllRangesMatch(recording, again);
}

// Each column of the summary holds exactly the rows whose time falls in it
// (the last one also a row at the end), with their extent.
TEST(ColumnSummary, EachColumnHoldsTheRowsOfItsTimesAndTheirExtent) {
  const Rows rows = MakeRows(20000, 9, 97);
  Recording recording;
  Fill(recording, rows, 0, rows.values.size());
  recording.UpdateSummary();
  struct Case {
    double secondsPerRow, from, to;
    std::size_t columns;
  };
  const double end = rows.numbers.back() * 5.0;
  // Column edges kept clear of the rows' times, which would fall on either
  // side of an edge by a rounding.
  const std::vector<Case> cases = {
      {5, 0.0123, end, 700},     {5, 0.0123, end, 1},        {5, 1000.0123, 1300.07, 1000},
      {5, 12.5123, 9000.3, 333}, {5, -50, 40.2, 10},         {0.5, 0.0123, 9000.1, 1920},
      {5, end - 20.3, end, 64},  {5, end + 5.1, end + 50, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " /" << c.columns);
    const std::vector<Column> columns =
        viewer::SummariseColumns(recording, c.secondsPerRow, c.from, c.to, c.columns);
    ASSERT_EQ(columns.size(), c.columns);
    const double width = (c.to - c.from) / static_cast<double>(c.columns);
    // Lives across columns: a row that ends one column is looked at again for the next, so no row
    // is counted twice or lost.
    std::size_t row = 0;
    for (std::size_t k = 0; k < c.columns; ++k) {
      const double begin = c.from + width * static_cast<double>(k);
      const double stop = c.from + width * static_cast<double>(k + 1);
      std::vector<std::size_t> inside;
      for (; row < rows.numbers.size(); ++row) {
        const double time = rows.numbers[row] * c.secondsPerRow;
        if (time < begin) continue;
        // With to equal to the last row's time, that row would fall outside every half-open
        // column; the last column therefore takes it in.
        if (time >= stop && !(k + 1 == c.columns && time <= c.to)) break;
        inside.push_back(row);
      }
      const Column& column = columns[k];
      // Rows inside a column are consecutive, so the count here and the first index below settle
      // the whole run. For an empty column only the zero length is checked.
      ASSERT_EQ(column.end - column.first, inside.size()) << "column " << k;
      if (inside.empty()) continue;
      EXPECT_EQ(column.first, inside.front()) << "column " << k;
      std::int16_t low = rows.values[inside.front()];
      std::int16_t high = low;
      for (const std::size_t i : inside) {
        low = std::min(low, rows.values[i]);
        high = std::max(high, rows.values[i]);
      }
      EXPECT_EQ(column.min, low) << "column " << k;
      EXPECT_EQ(column.max, high) << "column " << k;
    }
  }
}

}  // namespace
