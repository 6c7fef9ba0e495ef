#pragma once
// The decimation behind the plot: what each pixel column shows of a stretch
// of a recording, its rows' smallest and largest value, found through the
// recording's levels of detail, so that drawing costs the same for a hundred
// rows or a hundred million. Standard library only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/Recording.h"

namespace viewer {

// The rows [first, end) that fall in a column, and their extent.
struct Column {
  std::size_t first = 0;
  std::size_t end = 0;
  std::int16_t min = 0;
  std::int16_t max = 0;
  bool Empty() const { return first == end; }
};

// A row's time: its number × secondsPerRow, in seconds from the recording's
// start. Column c of `columns` covers the times [from + c × w, from + (c + 1) × w),
// w = (to - from) / columns; the last column holds a row at `to` too.
std::vector<Column> SummariseColumns(const Recording& rows, double secondsPerRow, double from,
                                     double to, std::size_t columns);

// The first row whose time is at or after `seconds`, and the first after it.
// A time within a millionth of a row of a row's counts as that row's.
std::size_t FirstRowAtOrAfter(const Recording& rows, double secondsPerRow, double seconds);
std::size_t FirstRowAfter(const Recording& rows, double secondsPerRow, double seconds);

}  // namespace viewer
