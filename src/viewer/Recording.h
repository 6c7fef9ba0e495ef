#pragma once
// A recording's rows in memory, compact: each row's number (4 bytes) and value
// (2 bytes), a min/max summary in levels of detail (each level's entry spans
// kFanOut of the level below) and running sums per block of rows, so that the
// extent and mean of any run of rows are found in a few dozen steps however
// long it is. About 7 bytes a row in all. Standard library only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace viewer {

// The smallest and largest value of a run of rows, and how many rows it holds.
struct Extent {
  std::int16_t min = 0;
  std::int16_t max = 0;
  std::size_t count = 0;
};

class Recording {
 public:
  // Each level of detail spans this many entries of the level below.
  static constexpr std::size_t kFanOut = 8;
  // Rows per running sum.
  static constexpr std::size_t kSumBlock = 64;

  std::size_t Size() const { return numbers_.size(); }
  bool Empty() const { return numbers_.empty(); }
  // Row numbers, strictly rising, and the values of the rows.
  std::span<const std::int32_t> Numbers() const { return numbers_; }
  std::span<const std::int16_t> Values() const { return values_; }

  // Room for `rows` rows in all, so that reading a file of known length
  // allocates once.
  void Reserve(std::size_t rows);
  // Appends a row; the caller keeps the numbers rising. The summary takes it
  // in at the next UpdateSummary.
  void Append(std::int32_t number, std::int16_t value) {
    numbers_.push_back(number);
    values_.push_back(value);
  }
  // Brings the levels of detail and sums up to date with the rows appended
  // since the last call, touching only what those rows changed.
  void UpdateSummary();
  // Forgets every row.
  void Clear();

  // The extent of rows [first, last) (count 0 when empty).
  Extent RangeExtent(std::size_t first, std::size_t last) const;
  // The sum of the values of rows [first, last).
  std::int64_t RangeSum(std::size_t first, std::size_t last) const;
  // The first row whose number is at least `number` (Size() when none).
  std::size_t FirstRowFrom(std::int64_t number) const;

  // The memory held for the rows and their summary, in bytes.
  std::size_t BytesHeld() const;

 private:
  struct Span {
    std::int16_t min;
    std::int16_t max;
  };
  // The extent of entries [first, last) of `level` (0: the rows themselves).
  void Widen(Extent& extent, std::size_t level, std::size_t first, std::size_t last) const;

  std::vector<std::int32_t> numbers_;
  std::vector<std::int16_t> values_;
  // levels_[k] covers kFanOut^(k + 1) rows an entry; the last entry of each
  // level may cover fewer.
  std::vector<std::vector<Span>> levels_;
  // runningSums_[k]: the sum of rows [0, k × kSumBlock).
  std::vector<std::int64_t> runningSums_{0};
  std::size_t summarised_ = 0;  // rows the levels and sums cover
};

}  // namespace viewer
