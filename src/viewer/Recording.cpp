/*
 * Answers questions about a run of rows without visiting them all. Appended rows wait until
 * UpdateSummary builds min/max levels upwards from the values and adds running sums; summarised_
 * marks how far both reach. RangeExtent and RangeSum use the summary below that mark and read the
 * raw values beyond it, so their answers hold even before an update.
 */
#include "viewer/Recording.h"

#include <algorithm>
#include <limits>

namespace viewer {

namespace {

// Rounds up, so a partial group gets its own entry: 17 entries below need (17 + 7) / 8 = 3.
std::size_t EntriesFor(std::size_t below) {
  return (below + Recording::kFanOut - 1) / Recording::kFanOut;
}

}  // namespace

void Recording::Reserve(std::size_t rows) {
  numbers_.reserve(rows);
  values_.reserve(rows);
  runningSums_.reserve(rows / kSumBlock + 1);
  std::size_t below = rows;
  // Mirrors the levels UpdateSummary will build: 100 rows give 13, 2 and 1 entries.
  for (std::size_t level = 0; below > 1; ++level) {
    below = EntriesFor(below);
    if (level == levels_.size()) levels_.emplace_back();
    levels_[level].reserve(below);
  }
}

void Recording::Clear() {
  numbers_.clear();
  values_.clear();
  levels_.clear();
  // UpdateSummary reads the sum before the one it adds, so the leading zero must stay.
  runningSums_.assign(1, 0);
  summarised_ = 0;
}

void Recording::UpdateSummary() {
  const std::size_t rows = Size();
  if (rows == summarised_) return;

  // Each level is recomputed from the first entry the new rows reach (the
  // last one it had may have been partial), from the level below.
  std::size_t changedFrom = summarised_;  // first changed entry of the level below
  std::size_t below = rows;               // entries of the level below
  for (std::size_t level = 0;; ++level) {
    const std::size_t entries = EntriesFor(below);
    if (level == levels_.size()) levels_.emplace_back();
    std::vector<Span>& spans = levels_[level];
    // With 20 rows summarised and a 21st added, 20 / 8 = 2: entry 2, over rows 16 to 20, is redone
    // and entries 0 and 1 stay.
    const std::size_t first = changedFrom / kFanOut;
    spans.resize(entries);
    for (std::size_t j = first; j < entries; ++j) {
      const std::size_t from = j * kFanOut;
      const std::size_t to = std::min(from + kFanOut, below);
      Span span{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::min()};
      if (level == 0) {
        for (std::size_t i = from; i < to; ++i) {
          span.min = std::min(span.min, values_[i]);
          span.max = std::max(span.max, values_[i]);
        }
      } else {
        const std::vector<Span>& lower = levels_[level - 1];
        for (std::size_t i = from; i < to; ++i) {
          span.min = std::min(span.min, lower[i].min);
          span.max = std::max(span.max, lower[i].max);
        }
      }
      spans[j] = span;
    }
    changedFrom = first;
    below = entries;
    if (entries <= 1) break;
  }

  const std::size_t wholeBlocks = rows / kSumBlock;
  // A sum is stored only for a full block, so later rows do not change it: 130 rows give the sums
  // up to rows 0, 64 and 128.
  for (std::size_t block = runningSums_.size(); block <= wholeBlocks; ++block) {
    std::int64_t sum = runningSums_[block - 1];
    for (std::size_t i = (block - 1) * kSumBlock; i < block * kSumBlock; ++i) sum += values_[i];
    runningSums_.push_back(sum);
  }
  summarised_ = rows;
}

void Recording::Widen(Extent& extent, std::size_t level, std::size_t first,
                      std::size_t last) const {
  if (level == 0) {
    for (std::size_t i = first; i < last; ++i) {
      extent.min = std::min(extent.min, values_[i]);
      extent.max = std::max(extent.max, values_[i]);
    }
    return;
  }
  const std::vector<Span>& spans = levels_[level - 1];
  for (std::size_t i = first; i < last; ++i) {
    extent.min = std::min(extent.min, spans[i].min);
    extent.max = std::max(extent.max, spans[i].max);
  }
}

Extent Recording::RangeExtent(std::size_t first, std::size_t last) const {
  last = std::min(last, Size());
  if (first >= last) return {};
  Extent extent{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::min(),
                last - first};
  // Rows not yet in the summary are looked at one by one.
  const std::size_t summarised = std::clamp(summarised_, first, last);
  Widen(extent, 0, summarised, last);

  // Climbs while the run is long: the odd entries at either end are taken at
  // this level, the aligned middle at the level above.
  std::size_t lo = first;
  std::size_t hi = summarised;
  for (std::size_t level = 0; lo < hi; ++level) {
    // At most 7 entries come off each end, so a run longer than 16 keeps an aligned middle. Of
    // rows 5 to 99, rows 5 to 7 and 96 to 99 are taken here, and entries 1 to 11 of the next level
    // cover the rest.
    if (hi - lo <= 2 * kFanOut || level == levels_.size()) {
      Widen(extent, level, lo, hi);
      break;
    }
    for (; lo % kFanOut != 0; ++lo) Widen(extent, level, lo, lo + 1);
    for (; hi % kFanOut != 0; --hi) Widen(extent, level, hi - 1, hi);
    lo /= kFanOut;
    hi /= kFanOut;
  }
  return extent;
}

std::int64_t Recording::RangeSum(std::size_t first, std::size_t last) const {
  last = std::min(last, Size());
  if (first >= last) return 0;
  const auto rawSum = [this](std::size_t from, std::size_t to) {
    std::int64_t sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += values_[i];
    return sum;
  };
  // The first block is rounded up and the last down, leaving whole blocks between. For rows 10 to
  // 199, all summarised, these are 1 and 3: rows 64 to 191 come from two sums, the rest is added
  // row by row.
  const std::size_t firstBlock = (first + kSumBlock - 1) / kSumBlock;
  const std::size_t lastBlock = std::min(last, summarised_) / kSumBlock;
  if (firstBlock >= lastBlock) return rawSum(first, last);
  return rawSum(first, firstBlock * kSumBlock) + runningSums_[lastBlock] -
         runningSums_[firstBlock] + rawSum(lastBlock * kSumBlock, last);
}

// A binary search, which relies on the rising numbers Append asks for.
std::size_t Recording::FirstRowFrom(std::int64_t number) const {
  return static_cast<std::size_t>(
      std::lower_bound(numbers_.begin(), numbers_.end(), number,
                       [](std::int32_t row, std::int64_t wanted) { return row < wanted; }) -
      numbers_.begin());
}

std::size_t Recording::BytesHeld() const {
  // Counts capacity, not size, since reserved room is held too.
  std::size_t bytes = numbers_.capacity() * sizeof(std::int32_t) +
                      values_.capacity() * sizeof(std::int16_t) +
                      runningSums_.capacity() * sizeof(std::int64_t) +
                      levels_.capacity() * sizeof(std::vector<Span>);
  for (const std::vector<Span>& spans : levels_) bytes += spans.capacity() * sizeof(Span);
  return bytes;
}

}  // namespace viewer
