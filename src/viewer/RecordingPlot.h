#pragma once
// The picture of a recording: its rows as a line in volts against time, with
// a clock-time axis below (the recording's start and TIME STEP), a volts axis
// on the left, and on request a caption (file, rows, the part shown) and a
// cursor. Drawn through the column summary: each pixel column is one vertical
// stroke from its rows' smallest to largest value joined to its neighbours,
// which is the picture the full line would give, at the cost of the columns.
// The same drawing serves the window, its export and --plot.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

#include "viewer/LoadedRecording.h"

namespace viewer {

// A stretch of the time axis, in seconds from the recording's start.
struct TimeSpan {
  double from = 0;
  double to = 1;
  double Width() const { return to - from; }
};

// The whole recording: from its start to its last row (at least a few rows'
// time, so that a short one still has an axis).
TimeSpan WholeSpan(const LoadedRecording& recording);
// The narrowest stretch a view may show: four rows, and at least 4 s.
double NarrowestSpan(const LoadedRecording& recording);

// The rows whose times lie within a span, ends included, and their extent.
struct ShownRows {
  std::size_t first = 0;
  std::size_t end = 0;
  Extent extent;
  double meanValue = 0;
  std::size_t Count() const { return end - first; }
};
ShownRows RowsIn(const LoadedRecording& recording, TimeSpan span);

// "3 600 rows shown: min 0.412 V, max 0.498 V, mean 0.451 V" (the locale's numbers).
QString ShownText(const LoadedRecording& recording, const ShownRows& shown);

struct AxisTick {
  double at = 0;  // seconds from the start, or volts
  QString label;
};

// The ticks of the time axis over `span` drawn `pixels` wide: at round clock
// times (every 1, 2, 5, 10, 15 or 30 s or min, 1 to 12 h, days or weeks), as
// far apart as their labels need. Labels are the locale's clock time (with
// seconds below a minute's spacing), the date at midnight and for days;
// without a start, the time elapsed.
std::vector<AxisTick> TimeTicks(const std::optional<QDateTime>& start, TimeSpan span, double pixels,
                                const QLocale& locale);
// The ticks of the volts axis over [low, high] drawn `pixels` high, at
// round steps (1, 2 or 5 × a power of ten), labelled "0.45 V".
std::vector<AxisTick> VoltTicks(double low, double high, double pixels, const QLocale& locale);

// A moment of the recording as a clock reads it: the locale's short date and
// the time with seconds ("16 Dec 2026 08:00:12"); without a start, the time elapsed.
QString MomentText(const std::optional<QDateTime>& start, double seconds, const QLocale& locale);
// Time elapsed: "0:00:05", "12:34:56", "3 d 04:05:06".
QString ElapsedText(double seconds);

struct PlotOptions {
  TimeSpan span;
  // A row to mark with the cursor.
  std::optional<std::size_t> cursorRow;
  // The file name, rows, the part shown and what was left out of the file
  // above the plot, for pictures that leave the window.
  bool caption = false;
};

class RecordingPlot {
 public:
  RecordingPlot(const LoadedRecording& recording, const PlotOptions& options);

  // Where the data is drawn within a picture of `size`.
  QRectF PlotArea(QSizeF size) const;
  // The texts of the time axis's ends: the moments at the plot's left and
  // right edges.
  QString LeftEdgeText() const;
  QString RightEdgeText() const;
  // Draws the whole picture into [0, size) of `painter`'s device; pixel
  // columns follow the device's resolution.
  void Paint(QPainter& painter, QSizeF size) const;
  // Draws the cursor on a row over the picture Paint drew.
  void PaintCursor(QPainter& painter, QSizeF size, std::size_t row) const;
  // The rows the picture shows, and the volts its height spans.
  const ShownRows& Shown() const { return shown_; }
  double LowVolts() const { return low_; }
  double HighVolts() const { return high_; }

  // The font of every text of the picture.
  static QFont Font();

 private:
  // What was left out of the file, a line for each kind, for the caption.
  QStringList NoteLines() const;
  void PaintLine(QPainter& painter, const QRectF& area, double low, double high) const;

  const LoadedRecording& recording_;
  PlotOptions options_;
  ShownRows shown_;
  double low_ = 0;
  double high_ = 1;
};

// The picture as PNG or SVG bytes, `size` pixels; the SVG keeps its texts as
// text. An empty array when it cannot be made.
QByteArray PngPicture(const LoadedRecording& recording, const PlotOptions& options, QSize size);
QByteArray SvgPicture(const LoadedRecording& recording, const PlotOptions& options, QSize size);
// The picture in an image of `size` logical pixels at `ratio` device pixels each.
QImage PlotImage(const LoadedRecording& recording, const PlotOptions& options, QSize size,
                 qreal ratio = 1.0);

}  // namespace viewer
