#include "viewer/ColumnSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewer {

namespace {

constexpr double kTolerance = 1e-6;

std::size_t FirstRowFromNumber(const Recording& rows, double number) {
  if (!(number > std::numeric_limits<std::int32_t>::min())) return 0;
  if (number > std::numeric_limits<std::int32_t>::max()) return rows.Size();
  return rows.FirstRowFrom(static_cast<std::int64_t>(number));
}

}  // namespace

std::size_t FirstRowAtOrAfter(const Recording& rows, double secondsPerRow, double seconds) {
  return FirstRowFromNumber(rows, std::ceil(seconds / secondsPerRow - kTolerance));
}

std::size_t FirstRowAfter(const Recording& rows, double secondsPerRow, double seconds) {
  return FirstRowFromNumber(rows, std::floor(seconds / secondsPerRow + kTolerance) + 1);
}

std::vector<Column> SummariseColumns(const Recording& rows, double secondsPerRow, double from,
                                     double to, std::size_t columns) {
  std::vector<Column> summary(columns);
  if (columns == 0 || !(to > from)) return summary;
  const double width = (to - from) / static_cast<double>(columns);
  std::size_t first = FirstRowAtOrAfter(rows, secondsPerRow, from);
  for (std::size_t c = 0; c < columns; ++c) {
    const double end = from + width * static_cast<double>(c + 1);
    const std::size_t last = c + 1 == columns ? FirstRowAfter(rows, secondsPerRow, to)
                                              : FirstRowAtOrAfter(rows, secondsPerRow, end);
    Column& column = summary[c];
    column.first = first;
    column.end = std::max(first, last);
    if (!column.Empty()) {
      const Extent extent = rows.RangeExtent(column.first, column.end);
      column.min = extent.min;
      column.max = extent.max;
    }
    first = column.end;
  }
  return summary;
}

}  // namespace viewer
