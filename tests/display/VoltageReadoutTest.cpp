#include "display/VoltageReadout.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QObject>

#include "ui/ColourSwatch.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ShowVoltageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    background_.setBrushColor(Qt::black);
    digits_.setBrushColor(Qt::yellow);
    panel_.BindColours(&background_, &digits_);
    panel_.SetVoltageMultiplier(1);
  }

  // Shows the panel and lets it settle, then counts its repaints from here.
  void WatchRepaints() {
    panel_.show();
    QCoreApplication::processEvents();
    panel_.installEventFilter(&counter_);
    counter_.paints = 0;
  }
  int RepaintsAfter(double x) {
    counter_.paints = 0;
    panel_.ShowVoltage(x);
    QCoreApplication::processEvents();
    return counter_.paints;
  }

  display::VoltageReadout panel_{QLocale::c()};
  ui::ColourSwatch background_;
  ui::ColourSwatch digits_;
  PaintCounter counter_;
};

TEST_F(ShowVoltageTest, PanelStartsEmptyInYellowOnBlackWithNoFactor) {
  display::VoltageReadout fresh{QLocale::c()};
  EXPECT_EQ(fresh.VoltageMultiplier(), 0);
  EXPECT_TRUE(fresh.text().isEmpty());
  EXPECT_EQ(fresh.backgroundColour(), QColor(Qt::black));
  EXPECT_EQ(fresh.digitsColour(), QColor(Qt::yellow));
  EXPECT_EQ(fresh.size(), QSize(159, 41));
  EXPECT_EQ(fresh.alignment(), Qt::AlignCenter);
  EXPECT_TRUE(fresh.font().bold());
  EXPECT_EQ(fresh.font().pixelSize(), 32);
}

TEST_F(ShowVoltageTest, ShowsTheTextInTheSwatchesColours) {
  background_.setBrushColor(ui::ColorFromWindows(0x00FF0000));  // blue
  digits_.setBrushColor(ui::ColorFromWindows(0x0000FF00));      // green
  panel_.ShowVoltage(100);
  EXPECT_EQ(panel_.text(), "0.265");
  EXPECT_EQ(panel_.backgroundColour(), QColor(0, 0, 255));
  EXPECT_EQ(panel_.digitsColour(), QColor(0, 255, 0));
}

TEST_F(ShowVoltageTest, UsesTheRegionalSeparatorAndTheCurrentFactor) {
  display::VoltageReadout german{QLocale(QLocale::German, QLocale::Germany)};
  german.SetVoltageMultiplier(1);
  german.ShowVoltage(120.625);
  EXPECT_EQ(german.text(), "0,063");
  german.SetVoltageMultiplier(100);
  german.ShowVoltage(255);
  EXPECT_EQ(german.text(), "-125,490");
}

TEST_F(ShowVoltageTest, ColourPickedInTheDialogShowsAtTheNextUpdateOnly) {
  panel_.ShowVoltage(127);
  digits_.setBrushColor(Qt::red);
  EXPECT_EQ(panel_.digitsColour(), QColor(Qt::yellow));
  panel_.ShowVoltage(127);
  EXPECT_EQ(panel_.digitsColour(), QColor(Qt::red));
}

TEST_F(ShowVoltageTest, SteadyReadingRepaintsNothing) {
  WatchRepaints();
  EXPECT_GT(RepaintsAfter(100), 0);  // first text
  EXPECT_EQ(RepaintsAfter(100), 0);
  EXPECT_EQ(RepaintsAfter(99.9375), 0);  // another mean with the same text
  EXPECT_EQ(panel_.text(), "0.265");
  EXPECT_GT(RepaintsAfter(128), 0);  // the text changes

  background_.setBrushColor(Qt::darkBlue);
  EXPECT_GT(RepaintsAfter(128), 0);  // a colour changes
  EXPECT_EQ(RepaintsAfter(128), 0);
}

TEST(ShowVoltageUnbound, KeepsItsOwnColoursWithoutSwatches) {
  display::VoltageReadout readout{QLocale::c()};
  readout.SetVoltageMultiplier(10);
  {
    ui::ColourSwatch digits;
    digits.setBrushColor(Qt::green);
    readout.BindColours(nullptr, &digits);
    readout.ShowVoltage(127);
    EXPECT_EQ(readout.digitsColour(), QColor(Qt::green));
  }
  readout.ShowVoltage(100);  // the swatch has gone: the colours stay
  EXPECT_EQ(readout.text(), "2.647");
  EXPECT_EQ(readout.digitsColour(), QColor(Qt::green));
  EXPECT_EQ(readout.backgroundColour(), QColor(Qt::black));
}

}  // namespace
