#include "viewer/RecordingPlot.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "support/RecordingFiles.h"

namespace {

using test_support::RecordingHeader;
using test_support::SawtoothRows;
using test_support::WriteText;
using viewer::AxisTick;
using viewer::TimeSpan;

const QDateTime kStart(QDate(2026, 12, 16), QTime(8, 0, 12));

// The labels, " | " between them.
std::string Labels(const std::vector<AxisTick>& ticks) {
  QStringList labels;
  for (const AxisTick& tick : ticks) labels << tick.label;
  return labels.join(" | ").toStdString();
}

// Time labels need about 48 pixels ("23:58:58" at 12 pixels) and 18
// between; 1000 pixels over a minute gives 5 s a tick (2 s would be 33 pixels).
TEST(TimeAxis, TicksStandAtRoundClockTimesAsCloseAsTheirLabelsAllow) {
  const std::vector<AxisTick> ticks = viewer::TimeTicks(kStart, {0, 60}, 1000, QLocale::c());
  EXPECT_EQ(Labels(ticks),
            "08:00:15 | 08:00:20 | 08:00:25 | 08:00:30 | 08:00:35 | 08:00:40 | 08:00:45 | "
            "08:00:50 | 08:00:55 | 08:01:00 | 08:01:05 | 08:01:10");
  ASSERT_FALSE(ticks.empty());
  EXPECT_DOUBLE_EQ(ticks.front().at, 3.0);
  EXPECT_DOUBLE_EQ(ticks[1].at - ticks[0].at, 5.0);
}

TEST(TimeAxis, MidnightAndWholeDaysAreLabelledWithTheDate) {
  // Four hours across midnight: half-hour ticks, the date at midnight.
  const QDateTime late(QDate(2026, 12, 16), QTime(22, 0, 0));
  EXPECT_EQ(Labels(viewer::TimeTicks(late, {0, 4 * 3600}, 1000, QLocale::c())),
            "22:00 | 22:30 | 23:00 | 23:30 | 17 Dec 2026 | 00:30 | 01:00 | 01:30 | 02:00");
  // A week: one tick a day, at midnight.
  EXPECT_EQ(Labels(viewer::TimeTicks(kStart, {0, 7 * 86400}, 1000, QLocale::c())),
            "17 Dec 2026 | 18 Dec 2026 | 19 Dec 2026 | 20 Dec 2026 | 21 Dec 2026 | 22 Dec 2026 | "
            "23 Dec 2026");
  // A German reader reads German dates and times.
  const std::string german = Labels(
      viewer::TimeTicks(late, {0, 4 * 3600}, 1000, QLocale(QLocale::German, QLocale::Germany)));
  EXPECT_NE(german.find("23:30 | 17.12.26 | 00:"), std::string::npos) << german;
}

TEST(TimeAxis, WithoutAStartTheTimeElapsedIsShown) {
  EXPECT_EQ(Labels(viewer::TimeTicks(std::nullopt, {0, 20}, 1000, QLocale::c())).substr(0, 29),
            "0:00:00 | 0:00:02 | 0:00:04 |");
  EXPECT_EQ(viewer::ElapsedText(3661.4), "1:01:01");
  EXPECT_EQ(viewer::ElapsedText(90061), "1 d 1:01:01");
  EXPECT_EQ(viewer::MomentText(std::nullopt, 5, QLocale::c()), "0:00:05");
  EXPECT_EQ(viewer::MomentText(kStart, 3661, QLocale::c()), "16 Dec 2026 09:01:13");
}

TEST(VoltAxis, TicksAtRoundStepsInTheLocalesNumbers) {
  EXPECT_EQ(Labels(viewer::VoltTicks(-0.5, 1.2, 300, QLocale::c())),
            "-0.5 V | 0.0 V | 0.5 V | 1.0 V");
  EXPECT_EQ(Labels(viewer::VoltTicks(0.01, 0.05, 100, QLocale(QLocale::German, QLocale::Germany))),
            "0,02 V | 0,04 V");
}

class PlotTest : public ::testing::Test {
 protected:
  std::unique_ptr<viewer::LoadedRecording> Load(const std::string& text) {
    const QString path = folder_.filePath("data.txt");
    WriteText(path.toStdString(), text);
    auto recording = std::make_unique<viewer::LoadedRecording>(path, QLocale::c());
    recording->Refresh();
    return recording;
  }
  QTemporaryDir folder_;
};

// Where `text` is drawn in the picture with the plot's font, by its inked
// pixels; nothing when it is not there.
std::optional<QPoint> FindText(const QImage& picture, const QString& text) {
  const QFont font = viewer::RecordingPlot::Font();
  const QFontMetricsF metrics(font);
  QImage stamp(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 2,
               static_cast<int>(std::ceil(metrics.height())) + 2, QImage::Format_RGB32);
  stamp.fill(Qt::white);
  {
    QPainter painter(&stamp);
    painter.setFont(font);
    painter.setPen(QColor(32, 32, 32));
    painter.drawText(QPointF(0, std::round(metrics.ascent())), text);
  }
  std::vector<QPoint> ink;
  for (int y = 0; y < stamp.height(); ++y) {
    for (int x = 0; x < stamp.width(); ++x) {
      if (stamp.pixel(x, y) != qRgb(255, 255, 255)) ink.emplace_back(x, y);
    }
  }
  if (ink.empty()) return std::nullopt;
  for (int y = 0; y + stamp.height() <= picture.height(); ++y) {
    for (int x = 0; x + stamp.width() <= picture.width(); ++x) {
      bool same = true;
      for (const QPoint& point : ink) {
        if (picture.pixel(x + point.x(), y + point.y()) != stamp.pixel(point)) {
          same = false;
          break;
        }
      }
      if (same) return QPoint(x, y);
    }
  }
  return std::nullopt;
}

// The axis of the whole recording begins at the recording's start: the
// picture holds the start's date and time under the axis's left end, and
// not a moment a second later.
TEST_F(PlotTest, TheTimeAxisReadsTheRecordingsStart) {
  const auto recording = Load(RecordingHeader("16 Dec 2026 08:00:12", 10) + SawtoothRows(1, 400));
  const viewer::PlotOptions options{viewer::WholeSpan(*recording), std::nullopt, false};
  const viewer::RecordingPlot plot(*recording, options);
  EXPECT_EQ(plot.LeftEdgeText(), "16 Dec 2026 08:00:12");
  EXPECT_EQ(plot.RightEdgeText(), "16 Dec 2026 09:06:52");
  // The PNG that --plot and the export write.
  const QImage picture =
      QImage::fromData(viewer::PngPicture(*recording, options, QSize(900, 400)), "png")
          .convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(900, 400));
  const std::optional<QPoint> start = FindText(picture, "16 Dec 2026 08:00:12");
  ASSERT_TRUE(start.has_value());
  const QRectF area = plot.PlotArea(QSizeF(900, 400));
  EXPECT_NEAR(start->x(), area.left(), 2);
  EXPECT_GT(start->y(), area.bottom());
  EXPECT_FALSE(FindText(picture, "16 Dec 2026 08:00:13").has_value());
  EXPECT_TRUE(FindText(picture, "08:10").has_value());  // a tick label
}

// Each pixel column of the line covers its rows' values from the smallest
// to the largest, and reaches no further than its neighbours' rows (the line
// joins them): the picture of every row drawn, at the cost of the columns.
TEST_F(PlotTest, EachPixelColumnShowsItsRowsWholeRange) {
  std::string rows;
  std::mt19937 random(4);
  int value = 0;
  for (int n = 1; n <= 200000; ++n) {
    value = std::clamp(value + static_cast<int>(random() % 9) - 4, -128, 127);
    rows += std::to_string(n) + " " + std::to_string(value) + "\r\n";
  }
  const auto recording = Load(RecordingHeader() + rows);
  const viewer::PlotOptions options{viewer::WholeSpan(*recording), std::nullopt, false};
  const QSize size(800, 400);
  const QImage picture = viewer::PlotImage(*recording, options, size);
  const viewer::RecordingPlot plot(*recording, options);
  const QRectF area = plot.PlotArea(QSizeF(size));
  const auto columns = static_cast<std::size_t>(area.width());

  // The rows' smallest and largest value in each column, row by row.
  std::vector<int> low(columns, 1000);
  std::vector<int> high(columns, -1000);
  for (std::size_t i = 0; i < recording->Rows().Size(); ++i) {
    const auto column = static_cast<std::size_t>(recording->RowSeconds(i) / options.span.Width() *
                                                 static_cast<double>(columns));
    if (column >= columns) continue;
    low[column] = std::min<int>(low[column], recording->Rows().Values()[i]);
    high[column] = std::max<int>(high[column], recording->Rows().Values()[i]);
  }
  const auto yOf = [&](int count) {
    return area.bottom() - (recording->Volts(count) - plot.LowVolts()) /
                               (plot.HighVolts() - plot.LowVolts()) * area.height();
  };
  const auto isLine = [](QRgb pixel) { return qBlue(pixel) - qRed(pixel) > 60; };
  for (std::size_t c = 1; c + 1 < columns; ++c) {
    const int x = static_cast<int>(area.left()) + static_cast<int>(c);
    int top = -1;
    int bottom = -1;
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
      if (!isLine(picture.pixel(x, y))) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    ASSERT_GE(top, 0) << "column " << c;
    EXPECT_LE(top, yOf(high[c]) + 1) << "column " << c;
    EXPECT_GE(bottom, yOf(low[c]) - 1) << "column " << c;
    const int highest = std::max({high[c - 1], high[c], high[c + 1]});
    const int lowest = std::min({low[c - 1], low[c], low[c + 1]});
    EXPECT_GE(top, yOf(highest) - 1) << "column " << c;
    EXPECT_LE(bottom, yOf(lowest) + 1) << "column " << c;
  }
}

// Rows missing from the file break the line; a row alone is a dot.
TEST_F(PlotTest, MissingRowsBreakTheLine) {
  const auto recording =
      Load(RecordingHeader() + SawtoothRows(1, 100) + SawtoothRows(200, 300) + "400 50\r\n");
  const viewer::PlotOptions options{{0, 420}, std::nullopt, false};
  const QImage picture = viewer::PlotImage(*recording, options, QSize(860, 400));
  const viewer::RecordingPlot plot(*recording, options);
  const QRectF area = plot.PlotArea(QSizeF(860, 400));
  const auto lineIn = [&](double fromSeconds, double toSeconds) {
    int count = 0;
    for (int x = static_cast<int>(area.left() + fromSeconds / 420 * area.width());
         x < static_cast<int>(area.left() + toSeconds / 420 * area.width()); ++x) {
      for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
        if (qBlue(picture.pixel(x, y)) - qRed(picture.pixel(x, y)) > 60) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(lineIn(10, 90), 0);
  EXPECT_EQ(lineIn(105, 195), 0);
  EXPECT_GT(lineIn(210, 290), 0);
  EXPECT_EQ(lineIn(305, 395), 0);
  EXPECT_GT(lineIn(398, 402), 0);
}

TEST_F(PlotTest, PicturesForFilesAreAPngAndAnSvgWithTheirTexts) {
  const auto recording = Load(RecordingHeader("16 Dec 2026 08:00:12", 1, "0.1") +
                              SawtoothRows(1, 99) + "100 x\r\n101 5\r\n");
  const viewer::PlotOptions options{viewer::WholeSpan(*recording), std::nullopt, true};
  QByteArray png = viewer::PngPicture(*recording, options, QSize(640, 360));
  QBuffer buffer(&png);
  QImageReader reader(&buffer, "png");
  EXPECT_EQ(reader.read().size(), QSize(640, 360));

  const QString svg = QString::fromUtf8(viewer::SvgPicture(*recording, options, QSize(640, 360)));
  for (const QString& text :
       {QStringLiteral("16 Dec 2026 08:00:12"),
        QStringLiteral("data.txt: 100 rows, one every 1 s, divider 1:10"),
        QStringLiteral("100 rows shown: min -9.706 V, max 0.490 V, mean -4.848 V"),
        QStringLiteral("line 106: not a row, left out")}) {
    EXPECT_TRUE(svg.contains(text)) << text.toStdString();
  }
}

}  // namespace
