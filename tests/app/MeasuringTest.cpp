// The window's measuring: the Measurements window, a single shot, the
// trace's export and PNG pictures.

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "app/MeasurementsWindow.h"
#include "display/TraceDisplay.h"
#include "files/OutputFile.h"
#include "display/VoltageReadout.h"
#include "ui/FormLook.h"
#include "ui/SettingsStore.h"
#include "ui/WindowPlacement.h"

namespace {

using Row = app::MeasurementsWindow::Row;
using test_support::AppFixture;
using test_support::FramesOf;
using test_support::WaitUntil;

// A square wave of 20 samples a period (160 Hz at "10ms"), `swing` counts
// either side of 0 V, starting high for `phase` samples.
std::vector<std::uint8_t> Square(int swing, std::size_t count = 400, int phase = 10) {
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 0; i < count; ++i) {
    const bool high = (static_cast<int>(i) + 10 - phase) % 20 < 10;
    codes.push_back(static_cast<std::uint8_t>(high ? 127 - swing : 127 + swing));
  }
  return codes;
}

class Measuring : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Start();
    Connect();
  }
  app::MeasurementsWindow& Measurements() {
    return *Control<app::MeasurementsWindow>("measurementsWindow");
  }
  QString Value(Row row) { return Measurements().ValueText(row); }
  int Writes() {
    return static_cast<int>(
        std::count(driver_->calls.begin(), driver_->calls.end(), "Write(32640)"));
  }
};

TEST(QuantityText, PrefixesAndFourDigits) {
  struct Case {
    double value;
    const char* unit;
    QString text;
  };
  const std::vector<Case> cases = {
      {0.70711, "V", "707.1 mV"},
      {-0.70711, "V", "-707.1 mV"},
      {1.25, "V", "1.250 V"},
      {12.4512, "V", "12.45 V"},
      {0, "V", "0 V"},
      {49.9936, "Hz", "49.99 Hz"},
      {0.0200025, "s", "20.00 ms"},
      {0.0003125, "s", "312.5 \u00b5s"},
      {1600, "Hz", "1.600 kHz"},
      {999.96, "Hz", "1.000 kHz"},
      {0.0999996, "s", "100.0 ms"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::QuantityText(c.value, c.unit, QLocale::c()), c.text) << c.value;
  }
  EXPECT_EQ(app::QuantityText(-0.70711, "V", QLocale(QLocale::German)), "-707,1 mV");
}

// What Ctrl+C copies: the same four digits in the base unit, with the
// locale's decimal separator and no group separators.
TEST(BaseUnitNumber, FourDigitsWithoutPrefix) {
  const std::vector<std::pair<double, QString>> cases = {
      {0.70711, "0.7071"},   {-0.70711, "-0.7071"}, {1.02, "1.020"},     {12.4512, "12.45"},
      {0, "0"},              {49.9936, "49.99"},    {0.0200025, "0.02000"},
      {0.0003125, "0.0003125"}, {1600, "1600"},     {999.96, "1000"},    {12345.6, "12346"},
      {std::nan(""), ""},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(app::BaseUnitNumber(value, QLocale::c()), text) << value;
  }
  EXPECT_EQ(app::BaseUnitNumber(-0.70711, QLocale(QLocale::German)), "-0,7071");
  EXPECT_EQ(app::BaseUnitNumber(1600.4, QLocale(QLocale::German)), "1600");
}

// F5 opens it beside the main window; it shows each scope frame's values and
// stays as it is while OFF is down.
TEST_F(Measuring, TheWindowShowsEachFramesValuesAndFreezesWithOff) {
  EXPECT_FALSE(Measurements().isVisible());
  Control<QAction>("measurementsAction")->trigger();
  EXPECT_TRUE(Measurements().isVisible());
  EXPECT_TRUE(Measurements().windowTitle().contains("Measurements"));
  EXPECT_EQ(Value(Row::kFrequency), "\u2014") << "nothing measured yet";

  driver_->readStream = FramesOf(Square(51));
  ScopeTick();
  EXPECT_EQ(Value(Row::kMean), "0 V");
  EXPECT_EQ(Value(Row::kMaximum), "500.0 mV");
  EXPECT_EQ(Value(Row::kMinimum), "-500.0 mV");
  EXPECT_EQ(Value(Row::kPeakToPeak), "1.000 V");
  EXPECT_EQ(Value(Row::kRms), "500.0 mV");
  EXPECT_EQ(Value(Row::kFrequency), "160.0 Hz");
  EXPECT_EQ(Value(Row::kPeriod), "6.250 ms");
  // A square of a whole number of samples a period puts its edges at the
  // same place between samples every cycle: its high part is known only to
  // a sample either way, 5 points of duty cycle at 20 samples a period.
  EXPECT_EQ(Value(Row::kDuty), "\u2014");
  // Copied as numbers in base units, the unit with the name, for a
  // spreadsheet; a value in words as it reads, an unknown one empty.
  EXPECT_EQ(Measurements().Text().toStdString(),
            "Input\tin range\nMean (whole periods) (V)\t0\nMinimum (V)\t-0.5000\n"
            "Maximum (V)\t0.5000\nPeak-to-peak (V)\t1.000\nRMS (whole periods) (V)\t0.5000\n"
            "Frequency (Hz)\t160.0\nPeriod (s)\t0.006250\nDuty cycle (%)\t\n");

  Control("divider10")->click();  // the next frame's volts go through the divider
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 76));
  ScopeTick();
  EXPECT_EQ(Value(Row::kMean), "5.000 V");
  EXPECT_EQ(Value(Row::kFrequency), "\u2014") << "a flat trace has no frequency";
  EXPECT_TRUE(Measurements().Text().contains("\nFrequency (Hz)\t\n")) << "copied as empty";

  Control("powerOff")->click();
  window().ScopeTick();
  EXPECT_FALSE(window().FrameInFlight());
  EXPECT_EQ(Value(Row::kMean), "5.000 V");
  Control<QAction>("measurementsAction")->trigger();
  EXPECT_FALSE(Measurements().isVisible());
}

// The open window follows frames at most ten times a second: a frame within
// 100 ms of the last refresh is shown when that time is up, the latest one.
TEST_F(Measuring, TheOpenWindowRefreshesAtMostTenTimesASecondAndShowsTheLatest) {
  Control("powerOff")->click();  // only the frames given here
  Control<QAction>("measurementsAction")->trigger();
  // Rows in order of creation: caption, value; the mean is the third row.
  const auto shownMean = [this] {
    return Measurements().findChildren<QLabel*>(Qt::FindDirectChildrenOnly).at(5)->text();
  };
  const auto pass = [](std::chrono::milliseconds time) {
    QElapsedTimer passing;
    passing.start();
    while (passing.elapsed() < time.count()) QCoreApplication::processEvents();
  };
  pass(std::chrono::milliseconds(150));
  const std::vector<std::uint8_t> first(400, 76);
  const std::vector<std::uint8_t> skipped(400, 101);
  const std::vector<std::uint8_t> latest(400, 117);
  const auto meanText = [](const std::vector<std::uint8_t>& samples) {
    return app::QuantityText(measure::Measure(samples, samples.size(), 0, 1e-4, 1).meanVolts,
                             "V", QLocale::c());
  };
  ASSERT_NE(meanText(first), meanText(latest));
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  Measurements().ShowFrame(first, first.size(), 0, 1e-4, 1);
  EXPECT_EQ(shownMean(), meanText(first)) << "the first change is shown at once";
  Measurements().ShowFrame(skipped, skipped.size(), 0, 1e-4, 1);
  Measurements().ShowFrame(latest, latest.size(), 0, 1e-4, 1);
  EXPECT_EQ(shownMean(), meanText(first)) << "put off";
  while (shownMean() == meanText(first) && sinceFirst.elapsed() < 2000) {
    QCoreApplication::processEvents();
  }
  EXPECT_GE(sinceFirst.elapsed(), 80) << "put off for about a tenth of a second (a coarse timer)";
  EXPECT_EQ(shownMean(), meanText(latest)) << "the latest frame, the one between skipped";
}

// In recorder mode: the last row in volts and the minimum, maximum and mean
// of the rows of this recording.
TEST_F(Measuring, InRecorderModeTheRowsFiguresShow) {
  Control<QAction>("measurementsAction")->trigger();
  Control("recorder1s")->click();
  EXPECT_EQ(Measurements().Caption(Row::kLastRow), "Last row");
  EXPECT_EQ(Value(Row::kLastRow), "\u2014");
  EXPECT_EQ(Value(Row::kFrequency), "") << "no scope figures while recording";
  for (const std::uint8_t mean : std::vector<std::uint8_t>{76, 127, 178}) {
    driver_->readStream = FramesOf({0, 0, mean, mean, mean, mean});
    window().RecorderTick();
    AwaitFrame();
  }
  EXPECT_EQ(Value(Row::kLastRow), "-500.0 mV");
  EXPECT_EQ(Value(Row::kMinimum), "-500.0 mV");
  EXPECT_EQ(Value(Row::kMaximum), "500.0 mV");
  EXPECT_EQ(Value(Row::kMean), "0 V");
  EXPECT_EQ(Measurements().Text().toStdString(),
            "Last row (V)\t-0.5000\nMean of rows (V)\t0\nMinimum (V)\t-0.5000\n"
            "Maximum (V)\t0.5000\n");
  EXPECT_FALSE(Control<QAction>("exportTraceAction")->isEnabled()) << "the strip chart is no trace";

  driver_->readStream = FramesOf(Square(51));
  Control("timeBase10ms")->click();  // frames follow one another again
  AwaitFrame();
  EXPECT_EQ(Value(Row::kLastRow), "");
  EXPECT_EQ(Value(Row::kFrequency), "160.0 Hz");
}

// Whether it is open and where it stands come back at the next start, from a
// group of their own: the Options dialog's four values are not touched.
TEST_F(Measuring, ItsPlaceIsKeptApartFromTheFourValues) {
  Control<QAction>("measurementsAction")->trigger();
  Measurements().move(321, 123);
  window().close();
  windows_ = {};
  {
    const ui::SettingsStore store;
    EXPECT_FALSE(store.Exists()) << "no value of the Options dialog was written";
    EXPECT_EQ(store.ReadText("Measurements", "Open"), "true");
    EXPECT_EQ(store.ReadText("Measurements", "Left"), "321");
  }
  Start();
  EXPECT_FALSE(Measurements().isVisible()) << "it comes back with the main window";
  window().show();
  EXPECT_TRUE(Measurements().isVisible());
  EXPECT_EQ(Measurements().pos(), QPoint(321, 123));
  EXPECT_TRUE(Boxes().empty()) << "the four values still read as not stored";
}

// The screen the window stands on: the one the run was given (ctest runs
// these tests again on an 800 x 480 panel), checked to be the one in use.
QRect AvailableArea(const QWidget& window) {
  const QRect available = window.screen()->availableGeometry();
  const QByteArray expected = qgetenv("TARVIX_TEST_SCREEN");
  if (!expected.isEmpty()) {
    EXPECT_EQ(QString("%1x%2").arg(available.width()).arg(available.height()),
              QString::fromLatin1(expected));
  }
  return available;
}

// Where it stands: within the screen's available area, beside the main
// window where the screen has room, else over the trace, never over the
// menus and the right-hand panel.
void ExpectBesideTheMainWindow(const QWidget& main, const QWidget& measurements,
                               const QRect& available) {
  const QRect frame = measurements.frameGeometry();
  const QRect owner = main.frameGeometry();
  EXPECT_TRUE(available.contains(owner));
  EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width()
                                         << "x" << frame.height();
  if (available.right() - owner.right() >= ui::kBesideGap + frame.width()) {
    EXPECT_EQ(frame.topLeft(), QPoint(owner.right() + 1 + ui::kBesideGap, owner.top()));
  }
  // The right-hand panel stays in view; the divider's panel too, unless the
  // window is taller than the trace it then covers.
  const QWidget* trace = main.findChild<QWidget*>("traceArea");
  const bool fitsOverTrace = frame.height() + ui::kBesideGap <= trace->height();
  for (const char* kept : {"controlPanel", "dividerPanel"}) {
    const QWidget* controls = main.findChild<QWidget*>(kept);
    ASSERT_NE(controls, nullptr);
    if (std::string(kept) == "dividerPanel" && !fitsOverTrace) continue;
    EXPECT_FALSE(frame.intersects(QRect(controls->mapToGlobal(QPoint(0, 0)), controls->size())))
        << kept << " stays in reach";
  }
  const QWidget* menu = static_cast<const QMainWindow&>(main).menuBar();
  EXPECT_FALSE(frame.intersects(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size())))
      << "the menus stay in reach";
}

TEST_F(Measuring, ItOpensOnTheScreenBesideTheMainWindowWhereThereIsRoom) {
  ui::CentreOnScreen(window());
  window().show();
  Control<QAction>("measurementsAction")->trigger();
  ExpectBesideTheMainWindow(window(), Measurements(), AvailableArea(window()));
}

// A place kept when a larger monitor was attached, off this screen, is
// taken as no place: it opens as it would the first time. A place on the
// screen is kept.
TEST_F(Measuring, APlaceKeptFromALargerMonitorOpensAsTheFirstTime) {
  window().close();
  windows_ = {};
  {
    ui::SettingsStore store;
    store.WriteText("Measurements", "Open", "true");
    store.WriteText("Measurements", "Left", "1500");
    store.WriteText("Measurements", "Top", "900");
    store.Commit();
  }
  CopyGrid();
  CreateWindows();
  ui::CentreOnScreen(window());
  window().show();
  ASSERT_TRUE(Measurements().isVisible());
  ExpectBesideTheMainWindow(window(), Measurements(), AvailableArea(window()));

  Measurements().move(20, 30);  // on the screen: kept when it opens again
  Control<QAction>("measurementsAction")->trigger();
  Control<QAction>("measurementsAction")->trigger();
  EXPECT_EQ(Measurements().pos(), QPoint(20, 30));
}

// "Single" with "EXT": frames without a crossing are passed over; the first
// with one is drawn from it, then OFF goes down and nothing more is asked.
TEST_F(Measuring, ASingleShotOnExtHoldsTheFirstTriggeredFrame) {
  Control("syncExternal")->click();
  Control("powerOff")->click();
  const QString before = Control<display::VoltageReadout>("readout")->text();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 60));  // no crossing
  Control<QAction>("singleAction")->trigger();
  EXPECT_TRUE(Control("powerOn")->isChecked()) << "acquiring resumes for the shot";
  EXPECT_TRUE(window().SingleArmed());
  EXPECT_TRUE(window().FrameInFlight()) << "the shot's first frame";
  AwaitFrame();
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->text(), before) << "not drawn";
  EXPECT_TRUE(window().SingleArmed());

  // Falling samples cross the level 127 rising (a higher voltage is a
  // smaller sample) where the square goes from low to high voltage.
  driver_->readStream = FramesOf(Square(51, 400, 3));
  window().ScopeTick();
  AwaitFrame();
  EXPECT_FALSE(window().SingleArmed());
  EXPECT_TRUE(Control("powerOff")->isChecked());
  EXPECT_NE(Control<display::VoltageReadout>("readout")->text(), before);
  const int writes = Writes();
  window().ScopeTick();
  EXPECT_FALSE(window().FrameInFlight()) << "stopped as with OFF";
  EXPECT_EQ(Writes(), writes);
  EXPECT_EQ(Value(Row::kFrequency), "160.0 Hz") << "the shot's values, ready when it opens";

  Control("powerOn")->click();  // ON resumes
  EXPECT_TRUE(window().FrameInFlight());
  AwaitFrame();
}

// Whether the trace area shows "Waiting for trigger": white letters on
// their black box in the top left corner, over the frame.
bool ShowsWaitingMark(QWidget* traceArea) {
  const QImage shown = traceArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int white = 0;
  for (int y = 2; y < 18; ++y) {
    for (int x = 12; x < 130; ++x) {
      const QColor colour(shown.pixel(x, y));
      white += colour.red() > 200 && colour.green() > 200 && colour.blue() > 200;
    }
  }
  return white > 40;
}

// While a single shot with "EXT" waits for a frame that holds the trigger,
// the trace area says so; Escape or OFF ends the wait, with acquiring
// stopped, and the mark goes. A frame that comes takes it away too.
TEST_F(Measuring, ASingleShotWaitingForItsTriggerSaysSoUntilCancelled) {
  Control("syncExternal")->click();
  driver_->readStream = FramesOf(Square(51));
  ScopeTick();  // a frame on screen
  auto* traceArea = Control<QWidget>("traceArea");
  EXPECT_FALSE(ShowsWaitingMark(traceArea));
  QAction* cancel = Control<QAction>("cancelSingleAction");
  EXPECT_EQ(cancel->shortcut(), QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(cancel->isEnabled()) << "Escape is left alone while nothing waits";

  struct Way {
    const char* name;
    std::function<void()> cancel;
  };
  const std::vector<Way> ways = {
      {"Escape", [&] { cancel->trigger(); }},
      {"OFF", [&] { Control("powerOff")->click(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Control("powerOff")->click();  // no frame of the square left on its way
    driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 60));  // no crossing
    Control<QAction>("singleAction")->trigger();
    AwaitFrame();
    ASSERT_TRUE(window().SingleArmed());
    EXPECT_TRUE(ShowsWaitingMark(traceArea));
    EXPECT_EQ(traceArea->accessibleDescription(), "Waiting for trigger");
    EXPECT_TRUE(cancel->isEnabled());
    way.cancel();
    EXPECT_FALSE(window().SingleArmed());
    EXPECT_TRUE(Control("powerOff")->isChecked()) << "acquiring stops";
    EXPECT_FALSE(ShowsWaitingMark(traceArea));
    EXPECT_TRUE(traceArea->accessibleDescription().isEmpty());
    EXPECT_FALSE(cancel->isEnabled());
    const int writes = Writes();
    window().ScopeTick();
    EXPECT_EQ(Writes(), writes) << "nothing more is asked";
  }

  // A shot whose trigger comes: drawn, and the mark goes with the wait.
  Control<QAction>("singleAction")->trigger();
  AwaitFrame();
  EXPECT_TRUE(ShowsWaitingMark(traceArea));
  driver_->readStream = FramesOf(Square(51, 400, 3));
  window().ScopeTick();
  AwaitFrame();
  EXPECT_FALSE(window().SingleArmed());
  EXPECT_FALSE(ShowsWaitingMark(traceArea));
}

// A frame with a point at the converter's end codes: the readout says OVER
// and the Measurements window "over range"; the next frame in range clears
// both. The end codes are those of the converter, before the zero
// adjustment moved them.
TEST_F(Measuring, AClippedFrameIsMarkedInTheReadoutAndTheWindow) {
  Control<QAction>("measurementsAction")->trigger();
  auto* readout = Control<display::VoltageReadout>("readout");
  auto* mark = readout->findChild<QLabel*>("overRange");
  ASSERT_NE(mark, nullptr);
  struct Case {
    const char* name;
    std::uint8_t code;  // the converter's, on one sample on screen
    bool clipped;
  };
  const std::vector<Case> cases = {
      {"the top code", 0, true},   {"in range", 1, false},        {"the bottom code", 255, true},
      {"in range", 254, false},    {"in range", 127, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> codes(400, 127);
    codes[200] = c.code;
    driver_->readStream = FramesOf(codes);
    ScopeTick();
    EXPECT_EQ(readout->Clipped(), c.clipped);
    EXPECT_EQ(mark->isVisibleTo(readout), c.clipped);
    EXPECT_EQ(readout->accessibleDescription().contains("Over range"), c.clipped);
    EXPECT_EQ(Value(Row::kInputRange), c.clipped ? "over range" : "in range");
  }
}

TEST_F(Measuring, ASingleShotOnIntTakesTheNextFrame) {
  Control<QAction>("measurementsAction")->trigger();
  driver_->readStream = FramesOf(Square(51));
  Control<QAction>("singleAction")->trigger();
  AwaitFrame();
  EXPECT_TRUE(Control("powerOff")->isChecked());
  EXPECT_EQ(Value(Row::kFrequency), "160.0 Hz") << "the shot's values";
  Control("recorder1s")->click();
  EXPECT_FALSE(Control<QAction>("singleAction")->isEnabled()) << "no single shot while recording";
}

// Ctrl+E: the trace on screen as CSV, 320 rows, one time per sample apart, in
// volts through the divider, dot and comma whatever the region.
TEST_F(Measuring, TheTraceIsExportedAsCsv) {
  Control("divider10")->click();
  driver_->readStream = FramesOf(Square(51));
  ScopeTick();
  ASSERT_TRUE(Control<QAction>("exportTraceAction")->isEnabled());
  const QString path = work_.filePath("trace.csv");
  dialogs_.saveAnswers = {path};
  Control<QAction>("exportTraceAction")->trigger();
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs_.saveRequests[0].pattern, "*.csv");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 322) << "header, 320 rows and the last line end";
  EXPECT_EQ(lines[0], "time_s,volts");
  EXPECT_EQ(lines[1], "0,5") << "sample 1 of the frame, the free-running start";
  EXPECT_EQ(lines[2], "0.0003125,5");
  EXPECT_EQ(lines[10], "0.0028125,-5");
  EXPECT_EQ(lines[321], "");
  EXPECT_TRUE(Boxes().empty());

  // A file another writer holds is refused and left as it was.
  const files::OutputFile holder = files::OpenForWriting(QFile::encodeName(path).constData());
  ASSERT_GE(holder.fd, 0);
  ASSERT_EQ(::write(holder.fd, "kept", 4), 4);
  dialogs_.saveAnswers = {path};
  Control<QAction>("exportTraceAction")->trigger();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "I/O error 32.");
  ::close(holder.fd);
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "kept");
}

TEST_F(Measuring, APictureNamedPngIsAPng) {
  driver_->readStream = FramesOf(Square(51));
  ScopeTick();
  for (const QString name : {"shot.png", "shot.PNG", "shot.bmp"}) {
    dialogs_.saveAnswers = {work_.filePath(name)};
    Control<QAction>("saveImageAction")->trigger();
    QFile file(work_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray start = file.read(4);
    EXPECT_EQ(start,
              name.endsWith(".bmp") ? QByteArray("BM") + start.mid(2) : QByteArray("\x89PNG"))
        << name.toStdString();
    const QImage saved = QImage(work_.filePath(name)).convertToFormat(QImage::Format_RGB32);
    if (name.endsWith(".bmp")) {
      EXPECT_EQ(saved, window().traceView().BackBuffer());
      continue;
    }
    // A PNG is what the trace area shows, with the time base, the divider's
    // scale and the date written below the graticule.
    const QImage& shown = window().traceView().BackBuffer();
    ASSERT_EQ(saved.size(), shown.size());
    EXPECT_EQ(saved.copy(0, 0, 344, 277), shown.copy(0, 0, 344, 277)) << name.toStdString();
    EXPECT_NE(saved.copy(0, 277, 344, 26), shown.copy(0, 277, 344, 26)) << name.toStdString();
  }
}

}  // namespace

namespace {

// View > Cursors (F8): what the cursors read shows beside them and in the
// Measurements window, follows each frame and the divider, and goes with them.
TEST_F(Measuring, TheCursorsReadingsShowInTheWindowAndFollowTheDivider) {
  Control<QAction>("measurementsAction")->trigger();
  driver_->readStream = FramesOf(Square(51));
  ScopeTick();
  EXPECT_EQ(Value(Row::kCursorDeltaTime), "");
  QAction* cursors = Control<QAction>("cursorsAction");
  EXPECT_EQ(cursors->shortcut(), QKeySequence(Qt::Key_F8));
  cursors->trigger();
  auto* trace = Control<display::TracePanel>("traceArea");
  EXPECT_TRUE(trace->Cursors().Shown());
  // Two divisions in from either side at 10 ms/div, 0.5 V above and below 0 V.
  EXPECT_EQ(Value(Row::kCursorTime1), "20.00 ms");
  EXPECT_EQ(Value(Row::kCursorDeltaTime), "60.00 ms");
  EXPECT_EQ(Value(Row::kCursorFrequency), "16.67 Hz");
  EXPECT_EQ(Value(Row::kCursorVolts1), "500.0 mV");
  EXPECT_EQ(Value(Row::kCursorDeltaVolts), "-1.000 V");
  EXPECT_EQ(Value(Row::kCursorTraceVolts1), "500.0 mV");
  trace->MoveCursor(display::Cursor::kTime2, 64);
  EXPECT_EQ(Value(Row::kCursorDeltaTime), "0 s");
  EXPECT_EQ(Value(Row::kCursorFrequency), "\u2014") << "no frequency where they meet";
  Control("divider10")->click();
  EXPECT_EQ(Value(Row::kCursorDeltaVolts), "-10.00 V");
  cursors->trigger();
  EXPECT_EQ(Value(Row::kCursorDeltaTime), "");
  EXPECT_EQ(Value(Row::kMean), "0 V") << "the frame's own rows stay";
}

}  // namespace
