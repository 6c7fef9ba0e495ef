/*
 * Lays out and paints a recording's values against time, and turns the result into an image, PNG
 * or SVG bytes. The constructor fixes the shown rows and the volts range; Paint then gets the plot
 * rectangle from PlotArea and the ticks from TimeTicks and VoltTicks, and draws grid, data line,
 * cursor, frame, labels and caption in that order, so that later parts lie over earlier ones.
 * Positions along the time axis are in seconds from the recording's start and become clock times
 * only in the labels.
 */
#include "viewer/RecordingPlot.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QSvgGenerator>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>

#include "viewer/ColumnSummary.h"

namespace viewer {

namespace {

constexpr double kDaySeconds = 86400;
constexpr double kTickGap = 18;  // at least this much between two labels
constexpr double kTickLength = 4;

const QColor kBackground(255, 255, 255);
const QColor kGrid(232, 232, 232);
const QColor kFrame(128, 128, 128);
const QColor kText(32, 32, 32);
const QColor kLine(26, 86, 176);
const QColor kCursor(192, 48, 48);
const QColor kNotes(160, 32, 32);

// The locale's short time with the seconds after the minutes ("HH:mm" gives
// "HH:mm:ss", "h:mm AP" gives "h:mm:ss AP", "H.mm" gives "H.mm.ss").
QString TimeWithSeconds(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (format.contains(QLatin1Char('s'))) return format;
  const qsizetype minutes = format.indexOf(QLatin1String("mm"));
  // Without minutes that have a character before them there is no separator to copy, so a fixed
  // 24-hour form is used.
  if (minutes < 1) return QStringLiteral("HH:mm:ss");
  const QChar separator = format.at(minutes - 1);
  format.insert(minutes + 2, QString(separator) + QStringLiteral("ss"));
  return format;
}

// The locale's short time without seconds, for ticks on whole minutes
// ("HH:mm:ss" gives "HH:mm").
QString TimeWithoutSeconds(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  const qsizetype seconds = format.indexOf(QLatin1Char('s'));
  if (seconds < 0) return format;
  qsizetype end = seconds;
  while (end < format.size() && format[end] == QLatin1Char('s')) ++end;
  // The separator before the seconds goes with them, else "HH:mm:" would be left; a letter or a
  // quote there belongs to the rest of the format and stays.
  const qsizetype start =
      seconds > 0 && !format[seconds - 1].isLetter() && format[seconds - 1] != QLatin1Char('\'')
          ? seconds - 1
          : seconds;
  format.remove(start, end - start);
  return format;
}

QDateTime MomentOf(const QDateTime& start, double seconds) {
  return start.addMSecs(static_cast<qint64>(std::llround(seconds * 1000)));
}

// Midnight one hour ahead of UTC is 23:00 UTC, so 82800 + 3600 = 86400 seconds: a whole day, which
// is what lets TimeTicks align to local days.
double LocalSeconds(const QDateTime& moment) {
  return static_cast<double>(moment.toSecsSinceEpoch() + moment.offsetFromUtc()) +
         moment.time().msec() / 1000.0;
}

// Round steps for the time axis, in seconds.
constexpr std::array<double, 25> kTimeSteps = {1,
                                               2,
                                               5,
                                               10,
                                               15,
                                               30,
                                               60,
                                               120,
                                               300,
                                               600,
                                               900,
                                               1800,
                                               3600,
                                               7200,
                                               10800,
                                               21600,
                                               43200,
                                               kDaySeconds,
                                               2 * kDaySeconds,
                                               7 * kDaySeconds,
                                               14 * kDaySeconds,
                                               28 * kDaySeconds,
                                               91 * kDaySeconds,
                                               182 * kDaySeconds,
                                               364 * kDaySeconds};

QString FormatVolts(const QLocale& locale, double volts, int decimals) {
  // At 2 decimals, a magnitude below 0.005 would round to zero and could keep its minus sign.
  if (std::abs(volts) < 0.5 * std::pow(10.0, -decimals)) volts = 0;  // no "-0.00"
  return locale.toString(volts, 'f', decimals) + QStringLiteral(" V");
}

}  // namespace

// Widened to the narrowest span, so a recording with no rows, or with one row at time 0, still
// gives a width to divide by.
TimeSpan WholeSpan(const LoadedRecording& recording) {
  return {0.0, std::max(recording.EndSeconds(), NarrowestSpan(recording))};
}

// A step of 10 s gives 40 s; one of 0.5 s gives the floor of 4 s.
double NarrowestSpan(const LoadedRecording& recording) {
  return std::max(4 * recording.SecondsPerRow(), 4.0);
}

ShownRows RowsIn(const LoadedRecording& recording, TimeSpan span) {
  const Recording& rows = recording.Rows();
  ShownRows shown;
  shown.first = FirstRowAtOrAfter(rows, recording.SecondsPerRow(), span.from);
  // Keeps the run from being reversed when no row lies in the span.
  shown.end = std::max(shown.first, FirstRowAfter(rows, recording.SecondsPerRow(), span.to));
  shown.extent = rows.RangeExtent(shown.first, shown.end);
  // The mean divides by the count, so an empty run leaves it as it was made.
  if (shown.Count() > 0) {
    shown.meanValue = static_cast<double>(rows.RangeSum(shown.first, shown.end)) /
                      static_cast<double>(shown.Count());
  }
  return shown;
}

QString ShownText(const LoadedRecording& recording, const ShownRows& shown) {
  const QLocale& locale = recording.Locale();
  if (shown.Count() == 0) return QStringLiteral("No rows shown");
  const auto volts = [&](double value) { return FormatVolts(locale, recording.Volts(value), 3); };
  return QStringLiteral("%1 %2 shown: min %3, max %4, mean %5")
      .arg(locale.toString(static_cast<qulonglong>(shown.Count())),
           shown.Count() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
           volts(shown.extent.min), volts(shown.extent.max), volts(shown.meanValue));
}

QString ElapsedText(double seconds) {
  // Rounds to whole seconds before splitting, so 59.7 s becomes 0:01:00 and not 0:00:60. 93784 s
  // becomes 1 d 2:03:04, and a negative time counts as 0.
  const auto total = static_cast<qint64>(std::llround(std::max(seconds, 0.0)));
  const qint64 days = total / 86400;
  const QString clock = QStringLiteral("%1:%2:%3")
                            .arg((total / 3600) % 24)
                            .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
                            .arg(total % 60, 2, 10, QLatin1Char('0'));
  return days > 0 ? QStringLiteral("%1 d %2").arg(days).arg(clock) : clock;
}

QString MomentText(const std::optional<QDateTime>& start, double seconds, const QLocale& locale) {
  if (!start) return ElapsedText(seconds);
  const QDateTime moment = MomentOf(*start, seconds);
  return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(moment.time(), TimeWithSeconds(locale));
}

std::vector<AxisTick> TimeTicks(const std::optional<QDateTime>& start, TimeSpan span, double pixels,
                                const QLocale& locale) {
  std::vector<AxisTick> ticks;
  // Written as negations so that a NaN is turned away too.
  if (!(span.Width() > 0) || !(pixels > 0)) return ticks;
  const QFontMetricsF metrics(RecordingPlot::Font());
  const QString secondsFormat = TimeWithSeconds(locale);
  const QString minutesFormat = TimeWithoutSeconds(locale);
  const QTime widest(23, 58, 58);
  const double secondsWidth =
      start ? metrics.horizontalAdvance(locale.toString(widest, secondsFormat))
            : metrics.horizontalAdvance(QStringLiteral("00:00:00"));
  const double minutesWidth =
      start ? metrics.horizontalAdvance(locale.toString(widest, minutesFormat)) : secondsWidth;
  const double dateWidth =
      start ? metrics.horizontalAdvance(locale.toString(QDate(2026, 12, 28), QLocale::ShortFormat))
            : metrics.horizontalAdvance(QStringLiteral("00 d 00:00:00"));

  // The smallest step whose ticks lie a label and a gap apart wins. An hour over 600 pixels with
  // labels 50 wide needs 68 pixels, so 300 s (50 pixels) fails and 600 s (100 pixels) passes. If
  // none fits, the largest step stays.
  double step = kTimeSteps.back();
  for (const double candidate : kTimeSteps) {
    // From a minute up to a day, a tick at midnight shows the date among clock times, so the wider
    // of the two must fit.
    const double width = candidate < 60            ? secondsWidth
                         : candidate < kDaySeconds ? std::max(minutesWidth, dateWidth)
                                                   : dateWidth;
    if (pixels * candidate / span.Width() >= width + kTickGap) {
      step = candidate;
      break;
    }
  }
  // Round times of the local clock: the ticks stand where the local time
  // since the epoch is a whole number of steps.
  const double origin = start ? LocalSeconds(*start) : 0.0;
  // The first tick is rounded up on the local clock, then taken back to seconds from the start: a
  // start at 10:07:30 with 600 s steps puts it at 150, which is 10:10. The 1e-9 keeps a tick that
  // rounding error puts just past a whole step, and the count is capped at 1000.
  for (double at = std::ceil((origin + span.from) / step - 1e-9) * step - origin;
       at <= span.to + 1e-9 && ticks.size() < 1000; at += step) {
    QString label;
    if (!start) {
      label = ElapsedText(at);
    } else {
      const QDateTime moment = MomentOf(*start, at);
      const bool midnight = moment.time() == QTime(0, 0);
      if (step >= kDaySeconds || midnight) {
        label = locale.toString(moment.date(), QLocale::ShortFormat);
      } else {
        label = locale.toString(moment.time(), step < 60 ? secondsFormat : minutesFormat);
      }
    }
    ticks.push_back({at, label});
  }
  return ticks;
}

std::vector<AxisTick> VoltTicks(double low, double high, double pixels, const QLocale& locale) {
  std::vector<AxisTick> ticks;
  if (!(high > low) || !(pixels > 0)) return ticks;
  constexpr double kLeastPixels = 36;
  // The volts that 36 pixels cover, which the step must reach. 3 V over 300 pixels gives 0.36, so
  // the decade is 0.1; 0.1 and 0.2 are too small and 0.5 is taken.
  const double rough = (high - low) * kLeastPixels / pixels;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  // Used when even 5 times the decade falls short.
  double step = 10 * decade;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * decade >= rough) {
      step = factor * decade;
      break;
    }
  }
  // Just enough digits to show the step: 0.5 gives one, 0.02 gives two, 10 gives none. The small
  // addition keeps an inexact log10 of a power of ten from falling to the next whole number.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  for (double at = std::ceil(low / step - 1e-9) * step;
       at <= high + step * 1e-9 && ticks.size() < 200; at += step) {
    ticks.push_back({at, FormatVolts(locale, at, decimals)});
  }
  return ticks;
}

QFont RecordingPlot::Font() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  // Set in pixels, since the layout is in pixels and measures its text with this same font.
  font.setPixelSize(12);
  return font;
}

// The volts shown: the shown rows' range with a margin, or the whole
// recording's when none are shown; a flat line still gets a few counts' room.
RecordingPlot::RecordingPlot(const LoadedRecording& recording, const PlotOptions& options)
    : recording_(recording), options_(options), shown_(RowsIn(recording, options.span)) {
  Extent extent = shown_.extent;
  if (shown_.Count() == 0) extent = recording_.Rows().RangeExtent(0, recording_.Rows().Size());
  // low_ and high_ then keep their initial values.
  if (extent.count == 0) return;
  low_ = recording_.Volts(extent.min);
  high_ = recording_.Volts(extent.max);
  const double least = recording_.Volts(4);
  // If 4 counts make 0.1 V, a flat line at 2 V gets 1.95 to 2.05, and the margin below widens it
  // to 1.944 to 2.056. The range must be above zero, since the painting divides by it.
  if (high_ - low_ < least) {
    const double middle = (high_ + low_) / 2;
    low_ = middle - least / 2;
    high_ = middle + least / 2;
  }
  const double margin = (high_ - low_) * 0.06;
  low_ -= margin;
  high_ += margin;
}

QString RecordingPlot::LeftEdgeText() const {
  return MomentText(recording_.Start(), options_.span.from, recording_.Locale());
}

QString RecordingPlot::RightEdgeText() const {
  return MomentText(recording_.Start(), options_.span.to, recording_.Locale());
}

QStringList RecordingPlot::NoteLines() const {
  const QString notes = recording_.NotesText();
  if (notes.isEmpty()) return {};
  // PlotArea makes room for these lines and Paint draws them, so both must go by the same split.
  return notes.split(QStringLiteral("; "));
}

QRectF RecordingPlot::PlotArea(QSizeF size) const {
  const QFontMetricsF metrics(Font());
  const double line = std::ceil(metrics.height());
  // Two lines for the header and the shown rows, plus one for each note; without a caption the
  // space goes to the plot.
  const qsizetype captionLines = options_.caption ? 2 + NoteLines().size() : 0;
  const double top = 10 + static_cast<double>(captionLines) * line + (captionLines > 0 ? 6 : 0);
  const double bottom = kTickLength + 2 * line + 10;
  // Sized for a fixed sample, so the plot does not shift sideways as the volts labels change.
  const double left = std::ceil(metrics.horizontalAdvance(QStringLiteral("-888.888 V"))) + 14;
  const double right = 24;
  // Whole pixels, so that each pixel column of the data is one of the picture's.
  return QRectF(left, top, std::max(1.0, std::floor(size.width() - left - right)),
                std::max(1.0, std::floor(size.height() - top - bottom)));
}

void RecordingPlot::Paint(QPainter& painter, QSizeF size) const {
  const QLocale& locale = recording_.Locale();
  const TimeSpan span = options_.span;
  const QRectF area = PlotArea(size);
  const QFontMetricsF metrics(Font());
  const double line = std::ceil(metrics.height());
  painter.save();
  painter.setFont(Font());
  painter.fillRect(QRectF(QPointF(0, 0), size), kBackground);

  const double low = low_;
  const double high = high_;

  // Maps the span linearly onto the area: span.from lands on the left edge and span.to on the
  // right, so the span must have a width.
  const auto xOf = [&](double seconds) {
    return area.left() + (seconds - span.from) / span.Width() * area.width();
  };
  // Subtracted from the bottom because y grows downwards.
  const auto yOf = [&](double volts) {
    return area.bottom() - (volts - low) / (high - low) * area.height();
  };

  const std::vector<AxisTick> timeTicks = TimeTicks(recording_.Start(), span, area.width(), locale);
  const std::vector<AxisTick> voltTicks = VoltTicks(low, high, area.height(), locale);

  // Grid, then the frame.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(kGrid, 1));
  for (const AxisTick& tick : timeTicks) {
    // The middle of a pixel, so that a line one wide fills a single pixel column: 100.3 becomes
    // 100.5.
    const double x = std::round(xOf(tick.at)) + 0.5;
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  for (const AxisTick& tick : voltTicks) {
    const double y = std::round(yOf(tick.at)) + 0.5;
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }

  PaintLine(painter, area, low, high);

  if (options_.cursorRow) PaintCursor(painter, size, *options_.cursorRow);

  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(kFrame, 1));
  painter.setBrush(Qt::NoBrush);
  // Half a pixel outside the area, so it surrounds the data instead of covering its edge columns.
  painter.drawRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));

  // Time labels under their ticks, kept inside the picture and apart.
  painter.setPen(kText);
  // Far to the left, so the first label passes the spacing test.
  double labelsEnd = -1e9;
  for (const AxisTick& tick : timeTicks) {
    const double x = std::round(xOf(tick.at)) + 0.5;
    painter.setPen(QPen(kFrame, 1));
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
    const double width = metrics.horizontalAdvance(tick.label);
    // A label centred on a tick near the edge is pushed inwards: 60 wide at x = 10 would begin at
    // -20 and begins at 0.
    const double left = std::clamp(x - width / 2, 0.0, size.width() - width);
    // Only the label is dropped; its tick mark is already drawn.
    if (left < labelsEnd + 6) continue;
    labelsEnd = left + width;
    painter.setPen(kText);
    painter.drawText(
        QPointF(std::round(left), std::round(area.bottom() + kTickLength + metrics.ascent() + 1)),
        tick.label);
  }
  // The moments at the two ends of the axis.
  const double edgeBaseline = std::round(area.bottom() + kTickLength + line + metrics.ascent() + 3);
  const QString leftEdge = LeftEdgeText();
  const QString rightEdge = RightEdgeText();
  painter.drawText(QPointF(std::round(area.left()), edgeBaseline), leftEdge);
  const double rightWidth = metrics.horizontalAdvance(rightEdge);
  // The right moment gives way when the two would come closer than 24 pixels.
  if (area.left() + metrics.horizontalAdvance(leftEdge) + 24 < area.right() - rightWidth) {
    painter.drawText(QPointF(std::round(area.right() - rightWidth), edgeBaseline), rightEdge);
  }

  // Volts labels beside their ticks.
  for (const AxisTick& tick : voltTicks) {
    const double y = std::round(yOf(tick.at)) + 0.5;
    painter.setPen(QPen(kFrame, 1));
    painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
    painter.setPen(kText);
    const double width = metrics.horizontalAdvance(tick.label);
    painter.drawText(QPointF(std::round(area.left() - kTickLength - 4 - width),
                             std::round(y + metrics.ascent() / 2 - 1)),
                     tick.label);
  }

  if (recording_.Rows().Empty()) {
    painter.setPen(kText);
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("No rows yet"));
  }

  if (options_.caption) {
    // Leaves 10 pixels free at either side; longer texts are cut with an ellipsis.
    const double width = size.width() - 20;
    double baseline = std::round(10 + metrics.ascent());
    QFont bold = Font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(kText);
    const QString header =
        QStringLiteral("%1: %2 %3, one every %4 s, divider 1:%5")
            .arg(recording_.FileName(),
                 locale.toString(static_cast<qulonglong>(recording_.Rows().Size())),
                 recording_.Rows().Size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                 locale.toString(recording_.SecondsPerRow()))
            .arg(recording_.DividerFactor());
    painter.drawText(QPointF(10, baseline),
                     QFontMetricsF(bold).elidedText(header, Qt::ElideRight, width));
    painter.setFont(Font());
    baseline += line;
    painter.drawText(QPointF(10, baseline),
                     metrics.elidedText(ShownText(recording_, shown_), Qt::ElideRight, width));
    painter.setPen(kNotes);
    for (const QString& note : NoteLines()) {
      baseline += line;
      painter.drawText(QPointF(10, baseline), metrics.elidedText(note, Qt::ElideRight, width));
    }
  }
  painter.restore();
}

void RecordingPlot::PaintCursor(QPainter& painter, QSizeF size, std::size_t row) const {
  // A row the recording does not hold draws nothing.
  if (row >= recording_.Rows().Size()) return;
  const QRectF area = PlotArea(size);
  const TimeSpan span = options_.span;
  const double x =
      area.left() + (recording_.RowSeconds(row) - span.from) / span.Width() * area.width();
  const double volts = recording_.Volts(recording_.Rows().Values()[row]);
  const double y = area.bottom() - (volts - low_) / (high_ - low_) * area.height();
  painter.save();
  // A cursor row outside the span falls outside the area and is clipped away.
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kCursor, 1, Qt::DashLine));
  painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  painter.setPen(QPen(kCursor, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(x, y), 3.5, 3.5);
  painter.restore();
}

// One stroke per pixel column, from the value of its first row through its
// smallest and largest to its last, joined to the next column's first while
// the row numbers run on; a missing row breaks the line. A row alone between
// gaps is a dot.
void RecordingPlot::PaintLine(QPainter& painter, const QRectF& area, double low,
                              double high) const {
  const Recording& rows = recording_.Rows();
  if (rows.Empty()) return;
  const TimeSpan span = options_.span;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Counted in the device's own pixels: an area 600 wide at ratio 2 gets 1200 columns, each half a
  // unit wide.
  const auto columns = static_cast<std::size_t>(std::max(1.0, std::round(area.width() * ratio)));
  const std::vector<Column> summary =
      SummariseColumns(rows, recording_.SecondsPerRow(), span.from, span.to, columns);

  const std::span<const std::int32_t> numbers = rows.Numbers();
  const std::span<const std::int16_t> values = rows.Values();
  // One factor serves all the values, which holds only while Volts is a plain multiple of its
  // argument.
  const double voltsPerCount = recording_.Volts(1);
  const auto yOf = [&](double value) {
    return area.bottom() - (value * voltsPerCount - low) / (high - low) * area.height();
  };
  // Smoothed where few rows are shown and the line runs between them; where
  // they are dense, the strokes are whole pixels anyway, and drawn twice as fast.
  const bool smooth = 2 * shown_.Count() <= columns;
  const auto xOfRow = [&](std::size_t row) {
    return area.left() + (recording_.RowSeconds(row) - span.from) / span.Width() * area.width();
  };

  painter.save();
  painter.setClipRect(area.adjusted(-1, -1, 1, 1));
  painter.setRenderHint(QPainter::Antialiasing, smooth);
  painter.setPen(QPen(kLine, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(kLine);
  std::vector<QPointF> run;
  // Up to four points a column, and one neighbouring row at either end.
  run.reserve(4 * columns + 2);
  // Draws the run gathered so far and empties it, so the next row starts a separate line.
  const auto flush = [&] {
    if (run.size() == 1) {
      painter.drawEllipse(run.front(), 1.2, 1.2);
    } else if (run.size() > 1) {
      painter.drawPolyline(run.data(), static_cast<int>(run.size()));
    }
    run.clear();
  };
  // Numbers 7 and 8 join; 7 and 9 have a gap between them. Row 0 has no row before it to join.
  const auto follows = [&](std::size_t row) {
    return row > 0 && numbers[row] == numbers[row - 1] + 1;
  };

  // The row before the view, so that the line enters from the edge.
  std::size_t next = summary.front().first;
  if (next > 0 && follows(next)) run.emplace_back(xOfRow(next - 1), yOf(values[next - 1]));
  for (std::size_t c = 0; c < summary.size(); ++c) {
    const Column& column = summary[c];
    if (column.Empty()) continue;
    if (!run.empty() && !follows(column.first)) flush();
    // A lone row stands at its exact time; several share the column's centre, so column 10 at
    // ratio 2 lies 5.25 from the left edge.
    if (column.end - column.first == 1) {
      run.emplace_back(xOfRow(column.first), yOf(values[column.first]));
    } else {
      const double x = area.left() + (static_cast<double>(c) + 0.5) / ratio;
      const std::int16_t first = values[column.first];
      const std::int16_t last = values[column.end - 1];
      run.emplace_back(x, yOf(first));
      // Passing through min and max makes the stroke cover the column's full range, so a spike of
      // one row still shows.
      run.emplace_back(x, yOf(column.min));
      run.emplace_back(x, yOf(column.max));
      run.emplace_back(x, yOf(last));
    }
    // Empty columns leave this alone, so after the loop it stands just past the last row drawn.
    next = column.end;
  }
  // And the row after it.
  if (!run.empty() && next < rows.Size() && follows(next)) {
    run.emplace_back(xOfRow(next), yOf(values[next]));
  }
  flush();
  painter.restore();
}

QImage PlotImage(const LoadedRecording& recording, const PlotOptions& options, QSize size,
                 qreal ratio) {
  QImage image(size * ratio, QImage::Format_RGB32);
  // Set before the painter is made, so it paints in logical units: 800 by 400 at ratio 2 is 1600
  // by 800 pixels, painted as 800 by 400.
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  RecordingPlot(recording, options).Paint(painter, QSizeF(size));
  return image;
}

QByteArray PngPicture(const LoadedRecording& recording, const PlotOptions& options, QSize size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // Quick compression: a plot is mostly plain background, which packs well anyway.
  writer.setQuality(80);
  // A failed write gives empty bytes, not a partial picture.
  if (!writer.write(PlotImage(recording, options, size))) return {};
  return bytes;
}

QByteArray SvgPicture(const LoadedRecording& recording, const PlotOptions& options, QSize size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  // Equal to the size, so one unit in Paint is one unit of the picture.
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setResolution(96);
  generator.setTitle(recording.FileName());
  generator.setDescription(QStringLiteral("Tarvix recording"));
  QPainter painter;
  if (!painter.begin(&generator)) return {};
  RecordingPlot(recording, options).Paint(painter, QSizeF(size));
  // Ends the painting before the bytes are returned, since the generator writes its document out
  // at the end.
  painter.end();
  return bytes;
}

}  // namespace viewer
