#include "app/MainWindow.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSettings>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "app/AppFixture.h"
#include "device/NoInstrumentReason.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"
#include "measure/VoltageText.h"
#include "support/Gate.h"
#include "support/Palettes.h"
#include "ui/ErrorBox.h"
#include "ui/OptionsDialog.h"

namespace {

using test_support::AppFixture;
using test_support::FramesOf;
using test_support::WaitUntil;
using Calls = std::vector<std::string>;

// Runs a function when the watched window is about to close.
class RunOnClose : public QObject {
 public:
  explicit RunOnClose(std::function<void()> run) : run_(std::move(run)) {}
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Close) run_();
    return false;
  }

 private:
  std::function<void()> run_;
};

TEST(ErrorBoxRules, TitleFromTheExecutablesName) {
  const std::vector<std::pair<QString, QString>> table = {
      {"/usr/bin/tarvix", "Tarvix"},
      {"TARVIX.EXE", "Tarvix"},
      {"/opt/x/scope.tool.bin", "Scope"},
      {"my-Tarvix", "My-tarvix"},
  };
  for (const auto& [path, title] : table)
    EXPECT_EQ(ui::TitleFromExecutable(path), title) << path.toStdString();
}

TEST(ErrorBoxRules, APeriodFollowsMessagesThatEndAfterIt) {
  const std::vector<std::pair<QString, QString>> table = {
      {"", ""},
      {"File access denied", "File access denied."},
      {"I/O error 32", "I/O error 32."},
      {"Bitmap image is not valid.", "Bitmap image is not valid."},
      {"Stop!", "Stop!"},
      {"Cannot open file \"/x/grid.bmp\". No such file or directory",
       "Cannot open file \"/x/grid.bmp\". No such file or directory."},
  };
  for (const auto& [message, text] : table) EXPECT_EQ(ui::ErrorBoxText(message), text);
}

TEST_F(AppFixture, StartsWithTheDefaultsAndNoErrors) {
  Start();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(window().windowTitle(), "Tarvix");
  EXPECT_EQ(window().centralWidget()->size(), QSize(505, 363));
  EXPECT_TRUE(Control("timeBase10ms")->isChecked());
  EXPECT_TRUE(Control("syncInternal")->isChecked());
  EXPECT_TRUE(Control("risingEdge")->isChecked());
  EXPECT_TRUE(Control("divider1")->isChecked());
  EXPECT_TRUE(Control("powerOn")->isChecked() && Control("powerOn")->isEnabled());
  EXPECT_EQ(Control<QSlider>("triggerLevel")->value(), 5);
  EXPECT_TRUE(window().InScopeMode());
  EXPECT_TRUE(Control<QTimer>("supervisorTimer")->isActive());
  EXPECT_FALSE(Control<QTimer>("recorderTimer")->isActive());
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->VoltageMultiplier(), 0);
  EXPECT_EQ(window().traceView().BackBuffer().size(), QSize(344, 303));
  EXPECT_TRUE(driver_->calls.empty()) << "nothing looks for the instrument before it is shown";
}

TEST_F(AppFixture, TheRecorderTimeBaseAndDividerButtonsCarryTheirValuesInTheirPlaces) {
  Start();
  struct Case {
    app::SpeedButton* button;
    const char* caption;
    int tag;
    QRect place;
  };
  const std::vector<Case> cases = {
      {Control("recorder50s"), "50s", 50000, {8, 72, 41, 22}},
      {Control("recorder30s"), "30s", 30000, {56, 72, 41, 22}},
      {Control("recorder10s"), "10s", 10000, {104, 72, 41, 22}},
      {Control("recorder5s"), "5s", 5000, {8, 104, 41, 22}},
      {Control("recorder3s"), "3s", 3000, {56, 104, 41, 22}},
      {Control("recorder1s"), "1s", 1000, {104, 104, 41, 22}},
      {Control("timeBase100ms"), "100ms", 2720, {8, 144, 41, 22}},
      {Control("timeBase50ms"), "50ms", 5440, {56, 144, 41, 22}},
      {Control("timeBase30ms"), "30ms", 9065, {104, 144, 41, 22}},
      {Control("timeBase10ms"), "10ms", 27200, {8, 176, 41, 22}},
      {Control("timeBase5ms"), "5ms", 54400, {56, 176, 41, 22}},
      {Control("timeBase3ms"), "3ms", 90666, {104, 176, 41, 22}},
      {Control("divider1"), "1:1 [0,3 V/DIV]", 1, {8, 24, 89, 22}},
      {Control("divider10"), "1:10 [3 V/DIV]", 10, {104, 24, 89, 22}},
      {Control("divider100"), "1:100 [30 V/DIV]", 100, {200, 24, 89, 22}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.button, nullptr) << c.caption;
    EXPECT_EQ(c.button->text(), c.caption);
    EXPECT_EQ(c.button->Tag, c.tag) << c.caption;
    EXPECT_EQ(c.button->geometry(), c.place) << c.caption;
  }
}

// The pressed button of each group is the only sign of its mode: under a
// light or a dark palette it stands apart from its neighbour. (The palette is
// the window's: the application's reaches the widgets only from a running
// event loop.)
TEST_F(AppFixture, ThePressedButtonOfEachGroupStandsApartInALightAndADarkPalette) {
  Start();
  const std::vector<std::pair<const char*, const char*>> pairs = {{"timeBase10ms", "timeBase5ms"},
                                                                  {"syncInternal", "syncExternal"},
                                                                  {"risingEdge", "fallingEdge"},
                                                                  {"divider1", "divider10"},
                                                                  {"powerOn", "powerOff"}};
  for (const test_support::NamedPalette& named : test_support::LightAndDarkPalettes()) {
    window().setPalette(named.palette);
    for (const auto& [pressed, neighbour] : pairs) {
      ASSERT_TRUE(Control(pressed)->isChecked()) << pressed;
      const auto brightness = [this](const char* name) {
        app::SpeedButton* button = Control(name);
        return test_support::MeanBrightness(button->grab().toImage(),
                                            button->rect().adjusted(2, 2, -2, -2));
      };
      EXPECT_GE(std::abs(brightness(pressed) - brightness(neighbour)), 30)
          << named.name.toStdString() << ": " << pressed << " against " << neighbour;
    }
    // The edge glyphs take the palette's text colour.
    const QColor text = named.palette.color(QPalette::ButtonText);
    const QImage falling =
        Control("fallingEdge")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int glyph = 0;
    for (int y = 0; y < falling.height(); ++y)
      for (int x = 0; x < falling.width(); ++x) glyph += falling.pixel(x, y) == text.rgb();
    EXPECT_GE(glyph, 20) << named.name.toStdString();
  }
}

TEST_F(AppFixture, TheFirstConnectionCheckRunsWhenTheWindowIsShown) {
  Start();
  window().show();
  ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
  EXPECT_TRUE(Control("powerOn")->isChecked() && Control("powerOn")->isEnabled());
  window().hide();
}

TEST_F(AppFixture, AMissingOrCorruptGridPictureIsShownAndTheInstrumentStillWorks) {
  struct Case {
    QByteArray content;  // empty: no file
    QString expected;
  };
  const std::vector<Case> cases = {
      {{}, "Cannot open file \"" + work_.filePath("grid.bmp") + "\". No such file or directory."},
      {"BM this is no picture", "Bitmap image is not valid."},
  };
  for (const auto& c : cases) {
    QFile::remove(work_.filePath("grid.bmp"));
    if (!c.content.isEmpty()) {
      QFile file(work_.filePath("grid.bmp"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.content);
    }
    dialogs_.Clear();
    windows_ = {};
    CreateWindows();
    EXPECT_TRUE(dialogs_.errors.empty()) << "the box waits until start-up has finished";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Tarvix");
    EXPECT_EQ(Boxes()[0].text, c.expected);
    EXPECT_EQ(window().traceView().BackBuffer().size(), QSize(344, 303));
    EXPECT_EQ(window().traceView().BackBuffer().pixelColor(100, 100), QColor(Qt::black));

    Connect();
    driver_->readStream = FramesOf(std::vector<std::uint8_t>(30, 200));
    ScopeTick();
    EXPECT_EQ(QColor(window().traceView().BackBuffer().pixel(12, 220)), QColor(Qt::yellow))
        << "the trace is drawn on the black picture";
  }
}

TEST_F(AppFixture, SupervisorTicksWaitForStartupAndDriveThePowerButtons) {
  CopyGrid();
  {
    app::MainWindow alone(dialogs_, errors_, QLocale::c());
    alone.SupervisorTick();
    EXPECT_TRUE(driver_->calls.empty()) << "a tick before start-up has completed does nothing";
  }

  CreateWindows();
  driver_->deviceCount = 0;
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return !Control("powerOn")->isEnabled(); }));
  EXPECT_TRUE(Control("powerOff")->isChecked());

  driver_->deviceCount = 1;
  Control("timeBase5ms")->click();  // while disconnected
  Control("divider10")->click();
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->VoltageMultiplier(), 10);
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
  EXPECT_TRUE(Control("powerOn")->isEnabled() && Control("powerOn")->isChecked());
  AwaitFrame();  // the connection's first frame follows the configuration
  const auto firstPurge = std::find(driver_->calls.begin(), driver_->calls.end(), "Purge(1)");
  ASSERT_NE(firstPurge, driver_->calls.begin());
  EXPECT_EQ(*(firstPurge - 1), "SetBaudRate(27200)") << "configuration sets 27200";
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->VoltageMultiplier(), 1);
  EXPECT_TRUE(Control("timeBase5ms")->isChecked()) << "configuration touches no button";
  EXPECT_TRUE(Control("divider10")->isChecked());
  EXPECT_EQ(Trace().PointCount, 320);
  EXPECT_TRUE(Boxes().empty()) << "failures after the first check are silent";
}

TEST_F(AppFixture, TheDescriptionIsReadFromTheOptionsDialogAtEachAttempt) {
  Start();
  windows_.options->deviceIdEdit->setText("My probe");
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return !Control("powerOn")->isEnabled(); }));
  EXPECT_EQ(driver_->calls,
            (Calls{"ListDevices", "ListDevices", "OpenEx(My probe)", "ListDeviceInfo"}));
  EXPECT_FALSE(window().InstrumentConnected());
  EXPECT_EQ(window().traceView().Notice(),
            "Device ID \"My probe\" not found; attached: \"USB <-> Serial\"");
}

// Light grey to white pixels in a picture of the trace area: the notice's
// letters (the grid is green and black, the trace yellow).
int WhitePixels(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int white = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb pixel = rgb.pixel(x, y);
      white += qRed(pixel) > 160 && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
    }
  }
  return white;
}

// Why no instrument is connected stands over the grid until the first trace,
// goes to stderr once each time it changes, and never into a saved picture.
TEST_F(AppFixture, TheReasonForNoInstrumentIsShownUntilATraceIsDrawn) {
  Start();
  testing::internal::CaptureStderr();
  driver_->deviceCount = 0;
  window().SupervisorTick();
  window().SupervisorTick();  // the same reason again
  ASSERT_TRUE(WaitUntil([this] { return !Control("powerOn")->isEnabled(); }));
  driver_->deviceCount = 1;
  windows_.options->deviceIdEdit->setText("Bench probe");
  window().SupervisorTick();
  const QString other = "Device ID \"Bench probe\" not found; attached: \"USB <-> Serial\"";
  ASSERT_TRUE(WaitUntil([&] { return window().traceView().Notice() == other; }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarvix: " + std::string(device::kNoDeviceReason) + "\ntarvix: " + other.toStdString() +
                "\n");

  const QImage shown = Control<display::TracePanel>("traceArea")->grab().toImage();
  EXPECT_GT(WhitePixels(shown.copy(0, 130, 344, 40)), 30) << "the line, in the middle";
  EXPECT_EQ(WhitePixels(shown), WhitePixels(shown.copy(0, 130, 344, 40)));
  dialogs_.saveAnswers = {work_.filePath("notice.bmp")};
  Control<QAction>("saveImageAction")->trigger();
  EXPECT_EQ(WhitePixels(QImage(work_.filePath("notice.bmp"), "bmp")), 0);

  // The connection asks for the first frame at once; the line stays until
  // its trace is drawn.
  windows_.options->deviceIdEdit->setText("USB <-> Serial");
  test_support::Gate gate;
  driver_->beforeCall = [&gate](const std::string& operation) {
    if (operation == "Read") gate.Hold();
  };
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 100));
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
  ASSERT_TRUE(gate.WaitUntilHeld());
  EXPECT_FALSE(window().traceView().Notice().isEmpty()) << "until the first trace";
  gate.Open();
  AwaitFrame();
  driver_->beforeCall = nullptr;
  EXPECT_TRUE(window().traceView().Notice().isEmpty());
  EXPECT_EQ(WhitePixels(Control<display::TracePanel>("traceArea")->grab().toImage()), 0);
}

// With no FTDI device at all, the window adds the desktop menu's way to the
// simulated instrument to the reason's command; stderr keeps the one line.
// Each part stands whole on a line of its own.
TEST_F(AppFixture, WithNoDeviceTheWindowAlsoNamesTheDesktopMenusWay) {
  Start();
  testing::internal::CaptureStderr();
  driver_->deviceCount = 0;
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return !Control("powerOn")->isEnabled(); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarvix: " + std::string(device::kNoDeviceReason) + "\n");
  EXPECT_EQ(window().traceView().Notice(),
            QString(device::kNoDeviceReason) +
                ";\nor, in the desktop menu,\n\"Start with the simulated instrument\"");

  // White letters in rows: at least three lines, none running into the
  // trace area's edges.
  const QImage shown = Control<display::TracePanel>("traceArea")->grab().toImage();
  int lines = 0;
  bool inLine = false;
  for (int y = 0; y < shown.height(); ++y) {
    const bool letters = WhitePixels(shown.copy(0, y, shown.width(), 1)) > 0;
    lines += letters && !inLine;
    inLine = letters;
  }
  EXPECT_EQ(lines, 4) << "the reason, the command, and the desktop menu's way on two";
  EXPECT_EQ(WhitePixels(shown.copy(0, 0, 12, shown.height())), 0);
  EXPECT_EQ(WhitePixels(shown.copy(shown.width() - 12, 0, 12, shown.height())), 0);
}

TEST_F(AppFixture, ScopeTickShowsTheMeanAndTheTrace) {
  Start();
  Connect();
  std::vector<std::uint8_t> codes(400, 100);
  codes[0] = 255;  // not part of the readout
  codes[1] = 127;
  codes[2] = 128;  // samples 1..16: 127, 128, then 100s
  driver_->readStream = FramesOf(codes);
  ScopeTick();
  EXPECT_EQ(driver_->calls, (Calls{"Purge(1)", "Purge(2)", "Write(32640)", "Read(5440)",
                                   "Read(5440)", "Read(5440)"}));
  // (127 + 128 + 14 × 100) / 16 = 103.4375 → (127 − 103.4375) / 255 × 2.5
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->text(),
            QString::fromStdString(measure::FormatVoltage(103.4375, 1)));
  EXPECT_EQ(Trace().Points[0].x, 12);
  EXPECT_EQ(Trace().Points[0].y, 20 + 127);
  EXPECT_EQ(Trace().Points[319].x, 331);
  EXPECT_EQ(Trace().Points[319].y, 20 + 100);
  EXPECT_EQ(Trace().PointCount, 320);
  EXPECT_EQ(QColor(window().traceView().BackBuffer().pixel(100, 120)), QColor(Qt::yellow));
}

TEST_F(AppFixture, ScopeTickTriggersOnTheChosenEdgeOnlyWithExt) {
  Start();
  Connect();
  // The voltage rises through the level between 4 and 5 (a higher voltage
  // is a smaller sample) and falls between 9 and 10.
  std::vector<std::uint8_t> codes(400, 200);
  std::fill(codes.begin() + 5, codes.begin() + 10, 100);
  driver_->readStream = FramesOf(codes);
  struct Case {
    app::SpeedButton* sync;
    app::SpeedButton* edge;
    int firstSample;
  };
  const std::vector<Case> cases = {
      {Control("syncInternal"), Control("fallingEdge"), 1},
      {Control("syncExternal"), Control("fallingEdge"), 9},
      {Control("syncExternal"), Control("risingEdge"), 4},
  };
  for (const auto& c : cases) {
    c.sync->setChecked(true);
    c.edge->setChecked(true);
    ScopeTick();
    EXPECT_EQ(Trace().Points[0].y, 20 + codes[c.firstSample]);
    EXPECT_EQ(Trace().Points[1].y, 20 + codes[c.firstSample + 1]);
  }
}

// The crossing stands where the trigger position puts it, from the samples
// before it that the frame holds; moving the position places a held trace
// again at once.
TEST_F(AppFixture, TheTriggerPositionPlacesTheCrossingAcrossTheTrace) {
  Start();
  Connect();
  // The voltage rises through the level (127) between 200 and 201, and
  // between 20 and 21; each sample before the first tells its place.
  std::vector<std::uint8_t> codes(941, 200);
  codes[20] = 200;
  std::fill(codes.begin() + 21, codes.begin() + 30, 50);
  for (std::size_t i = 100; i <= 200; ++i) codes[i] = static_cast<std::uint8_t>(130 + i % 50);
  std::fill(codes.begin() + 201, codes.end(), 50);
  driver_->readStream = FramesOf(codes);
  Control("syncExternal")->setChecked(true);
  Control("risingEdge")->setChecked(true);
  QMenu* positions = Control<QMenu>("triggerPositionMenu");
  const auto choose = [&](const QString& text) {
    for (QAction* action : positions->actions()) {
      if (action->text() == text) action->trigger();
    }
  };
  struct Case {
    const char* position;
    std::size_t crossingPoint;  // where the crossing stands (90 %: too few before it)
    std::size_t crossing;       // the sample it is
  };
  const std::vector<Case> cases = {
      {"0 %", 0, 20}, {"25 %", 80, 200}, {"50 %", 160, 200}, {"90 %", 20, 20}};
  for (const Case& c : cases) {
    choose(c.position);
    ScopeTick();
    EXPECT_EQ(Trace().Points[c.crossingPoint].y, 20 + codes[c.crossing]) << c.position;
    EXPECT_EQ(Trace().Points[c.crossingPoint + 1].y, 20 + codes[c.crossing + 1]) << c.position;
  }
  // Held (OFF), a new position places the frame shown again.
  Control("powerOff")->click();
  AwaitFrame();
  choose("50 %");
  EXPECT_EQ(Trace().Points[160].y, 20 + codes[200]);
  EXPECT_EQ(Trace().Points[159].y, 20 + codes[199]);
}

// Normal mode keeps the last triggered trace while frames hold no crossing,
// marked "Waiting for trigger"; Auto draws them free running.
TEST_F(AppFixture, NormalModeKeepsTheLastTriggeredTraceAndSaysItWaits) {
  Start();
  Connect();
  std::vector<std::uint8_t> triggered(400, 200);
  std::fill(triggered.begin() + 5, triggered.end(), 60);
  const std::vector<std::uint8_t> flat(400, 90);
  Control("syncExternal")->setChecked(true);
  Control<QAction>("normalTriggerAction")->trigger();
  driver_->readStream = FramesOf(triggered);
  ScopeTick();
  EXPECT_EQ(Trace().Points[1].y, 20 + 60);
  EXPECT_FALSE(window().traceView().WaitingForTrigger());
  driver_->readStream = FramesOf(flat);
  ScopeTick();
  EXPECT_EQ(Trace().Points[1].y, 20 + 60) << "the triggered trace stays";
  EXPECT_TRUE(window().traceView().WaitingForTrigger());
  EXPECT_EQ(Control<QWidget>("traceArea")->accessibleDescription(), "Waiting for trigger");
  Control<QAction>("autoTriggerAction")->trigger();
  EXPECT_FALSE(window().traceView().WaitingForTrigger());
  ScopeTick();
  EXPECT_EQ(Trace().Points[1].y, 20 + 90) << "free running in Auto";
  Control<QAction>("normalTriggerAction")->trigger();
  driver_->readStream = FramesOf(triggered);
  ScopeTick();
  EXPECT_FALSE(window().traceView().WaitingForTrigger());
  EXPECT_EQ(Trace().Points[1].y, 20 + 60);
}

// The controls without a caption of their own are named for assistive
// technology and explained in a tooltip; Ctrl+Q quits as File > Exit does.
TEST_F(AppFixture, ControlsAreNamedForAssistiveTechnologyAndCtrlQQuits) {
  Start();
  const std::vector<std::pair<const char*, QString>> named = {
      {"risingEdge", "Rising edge"},
      {"fallingEdge", "Falling edge"},
      {"syncInternal", "Free running"},
      {"syncExternal", "Triggered"},
      {"triggerLevel", "Trigger level"},
      {"traceArea", "Trace"},
      {"readout", "Voltage"},
  };
  for (const auto& [name, accessible] : named) {
    const QWidget* control = Control<QWidget>(name);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(control->accessibleName(), accessible) << name;
    EXPECT_FALSE(control->toolTip().isEmpty()) << name;
  }
  EXPECT_EQ(Control<QAction>("exitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(AppFixture, TicksAskForNothingWhenGuarded) {
  Start();
  window().ScopeTick();
  EXPECT_FALSE(window().FrameInFlight()) << "not connected";
  Connect();
  Control("powerOff")->click();
  window().ScopeTick();
  window().RecorderTick();
  EXPECT_FALSE(window().FrameInFlight()) << "power off";
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 50));
  Control("powerOn")->click();  // ON takes up the frames again
  EXPECT_TRUE(window().FrameInFlight());
  window().ScopeTick();  // one frame in flight at a time
  AwaitFrame();
  const auto writes = std::count(driver_->calls.begin(), driver_->calls.end(), "Write(32640)");
  EXPECT_EQ(writes, 1) << "a tick that finds a frame in flight asks for nothing";
  EXPECT_EQ(Trace().Points[0].y, 20 + 50);
  EXPECT_TRUE(Boxes().empty());
}

// In scope mode each frame is asked for as soon as the one before it has
// been handled, from the event loop; while a frame is in flight no timer but
// the supervisor's runs, and OFF or a recording ends the chain.
TEST_F(AppFixture, ScopeFramesFollowEachOtherAndNoTimerRunsWhileOneIsInFlight) {
  Start();
  auto* next = window().findChild<QTimer*>("nextScopeFrame");
  ASSERT_NE(next, nullptr);
  const auto timersRunning = [this] {
    QStringList running;
    for (const QTimer* timer : window().findChildren<QTimer*>()) {
      if (timer->isActive()) running << timer->objectName();
    }
    return running;
  };
  test_support::Gate gate;
  driver_->beforeCall = [&gate](const std::string& operation) {
    if (operation == "Read") gate.Hold();
  };
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return window().FrameInFlight(); })) << "connecting asks";
  EXPECT_EQ(timersRunning(), QStringList{"supervisorTimer"});
  gate.Open();
  AwaitFrame();
  EXPECT_TRUE(next->isActive() && next->isSingleShot() && next->interval() == 0);

  // The event loop asks for the next frame, which is then in flight.
  driver_->calls.clear();
  gate.Arm();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window().FrameInFlight());
  EXPECT_FALSE(next->isActive());
  EXPECT_EQ(timersRunning(), QStringList{"supervisorTimer"});
  gate.Open();
  AwaitFrame();
  EXPECT_EQ(std::count(driver_->calls.begin(), driver_->calls.end(), "Write(32640)"), 1);

  Control("powerOff")->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window().FrameInFlight()) << "OFF ends the chain";
  Control("powerOn")->click();
  EXPECT_TRUE(window().FrameInFlight());
  AwaitFrame();
  Control("recorder1s")->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window().FrameInFlight()) << "a recording ends it";
  EXPECT_FALSE(next->isActive());
  driver_->beforeCall = nullptr;
}

// As the program runs, the next scope frame is asked for when the last is
// answered, before it is drawn: when the picture shows a frame, the next
// transfer is already under way, and no timer stood between them. A single
// shot still stops with its frame: the transfer asked for meanwhile is dropped.
TEST_F(AppFixture, TheNextTransferRunsWhileAFrameIsDrawn) {
  Start();
  window().SetTransfersOverlapDrawing(true);
  auto* next = window().findChild<QTimer*>("nextScopeFrame");
  ASSERT_NE(next, nullptr);
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 50));
  test_support::Gate gate;
  std::atomic<int> writes = 0;
  // The first cycle runs; the second waits at its write.
  driver_->beforeCall = [&](const std::string& operation) {
    if (operation == "Write" && ++writes >= 2) gate.Hold();
  };
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return Trace().Points[0].y == 20 + 50; }));
  EXPECT_TRUE(window().FrameInFlight()) << "asked for before the drawing";
  EXPECT_FALSE(next->isActive());
  EXPECT_TRUE(gate.WaitUntilHeld()) << "the second transfer has started";

  window().findChild<QAction*>("singleAction")->trigger();
  ASSERT_TRUE(window().SingleArmed());
  gate.Open();
  ASSERT_TRUE(WaitUntil([this] { return !window().SingleArmed(); }));
  EXPECT_TRUE(Control("powerOff")->isChecked());
  EXPECT_TRUE(WaitUntil([this] { return !window().FrameInFlight(); }))
      << "the transfer asked for meanwhile is answered and nothing follows it";
  driver_->beforeCall = nullptr;
}

// At start the first frame is asked for with the first connection check: its
// transfer begins while the window thread is still busy showing the window,
// and that frame is the first drawn, not dropped by the connection.
TEST_F(AppFixture, AtStartTheFirstTransferNeedsNoTurnOfTheWindowsThread) {
  Start();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 60));
  window().BeginConnecting();
  const QDeadlineTimer deadline(std::chrono::seconds(5));
  while (driver_->Count("Write(32640)") == 0 && !deadline.hasExpired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no events handled
  }
  EXPECT_EQ(driver_->Count("Write(32640)"), 1u);
  ASSERT_TRUE(WaitUntil([this] { return Trace().Points[0].y == 20 + 60; }));
  EXPECT_EQ(driver_->Count("Write(32640)"), 1u) << "the first frame stood";
  EXPECT_TRUE(window().InstrumentConnected());
}

// Every abandon (OFF, a time base, a recorder button, closing) against every
// point of the race with the frame in flight, each with a scope tick waiting
// for that frame: its result already queued for the window when the button
// is pressed; the press landing while the read's last chunk is in the
// driver; the press landing while its first chunk is. The frame is never
// drawn, and nothing but the new mode's own ticks asks for another.
TEST_F(AppFixture, AnAbandonedFrameIsNeverDrawnWhereverItsResultIs) {
  struct Action {
    const char* name;
    std::function<void()> press;
    bool closes = false;  // the link is stopped: no answer will come
  };
  const std::vector<Action> actions = {
      {"OFF", [this] { Control("powerOff")->click(); }},
      {"a time base", [this] { Control("timeBase3ms")->click(); }},
      {"a recorder button", [this] { Control("recorder30s")->click(); }},
      {"closing", [this] { window().close(); }, true},
  };
  // Closing waits for the acquisition thread, so the held read is let go as
  // the close begins.
  test_support::Gate reads;
  RunOnClose releaseReads([&reads] { reads.Open(); });
  enum class Point { kResultQueued, kLastChunk, kFirstChunk };
  const std::vector<std::pair<const char*, Point>> points = {
      {"result queued", Point::kResultQueued},
      {"last chunk", Point::kLastChunk},
      {"first chunk", Point::kFirstChunk},
  };
  // 400 frames of 33 bytes read in chunks of 5440 bytes at 10 ms/div: the
  // third read is the last.
  constexpr int kLastRead = 3;
  for (const Action& action : actions) {
    for (const auto& [pointName, point] : points) {
      SCOPED_TRACE(std::string(action.name) + ", " + pointName);
      windows_ = {};
      Start();
      Connect();
      driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 100));
      ScopeTick();
      const QString reading = Control<display::VoltageReadout>("readout")->text();
      const QImage picture = window().traceView().BackBuffer().copy();

      window().installEventFilter(&releaseReads);
      // Reads wait at the gate; connection checks report that the thread
      // has finished the frame before them.
      test_support::Gate checks;
      checks.Open();
      // Only the read at which the press is to land waits.
      const int heldRead = point == Point::kLastChunk ? kLastRead : 1;
      int readsSeen = 0;  // on the acquisition thread
      driver_->beforeCall = [&](const std::string& operation) {
        if (operation == "Read" && ++readsSeen == heldRead) reads.Hold();
        if (operation == "ListDevices") checks.Hold();
      };
      reads.Arm();
      driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 200));
      window().ScopeTick();
      window().ScopeTick();  // a tick that waits for the frame in flight
      if (point == Point::kResultQueued) {
        checks.Arm();
        checks.Open();
        window().SupervisorTick();  // runs on the thread once the frame is done
        reads.Open();
        ASSERT_TRUE(checks.WaitUntilHeld()) << "the frame's result is queued";
      } else {
        ASSERT_TRUE(reads.WaitUntilHeld());
      }
      const std::size_t writesBefore = driver_->Count("Write(32640)");
      action.press();
      // Changed while the read is held, so before it goes on.
      driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 50));
      reads.Open();
      ASSERT_TRUE(WaitUntil([&] { return action.closes || !window().FrameInFlight(); }));
      EXPECT_EQ(Control<display::VoltageReadout>("readout")->text(), reading);
      EXPECT_EQ(window().traceView().BackBuffer(), picture);
      EXPECT_EQ(driver_->Count("Write(32640)"), writesBefore)
          << "the waiting tick went with the abandoned frame";
      driver_->beforeCall = nullptr;
    }
  }
}

// Closing the window while a transfer is on its way: the frame is dropped,
// the thread has let the device go and the data file is complete.
TEST_F(AppFixture, ClosingMidTransferEndsTheThreadAndReleasesTheDevice) {
  Start();
  Connect();
  test_support::Gate gate;
  driver_->beforeCall = [&gate](const std::string& operation) {
    if (operation == "Read") gate.Hold();
  };
  Control("recorder1s")->click();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 100));
  window().RecorderTick();
  ASSERT_TRUE(gate.WaitUntilHeld());
  gate.Open();
  Control<QAction>("exitAction")->trigger();
  EXPECT_EQ(driver_->calls.back(), "Close");
  EXPECT_FALSE(window().dataRecorder().Recording());
  QFile data(work_.filePath("data.txt"));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_TRUE(data.readAll().endsWith("N    VALUE\r\n\r\n")) << "no row from the dropped frame";
}

TEST_F(AppFixture, AnInstrumentLostMidTransferIsDroppedAndFoundAgain) {
  Start();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 90));
  driver_->statuses = {{"Read", FT_IO_ERROR}};
  ScopeTick();
  ASSERT_TRUE(WaitUntil([this] { return !window().InstrumentConnected(); }));
  EXPECT_FALSE(Control("powerOn")->isEnabled());
  EXPECT_TRUE(Control("powerOff")->isChecked());
  EXPECT_EQ(driver_->calls.back(), "Close");
  EXPECT_TRUE(Boxes().empty()) << "silent after the first check";

  driver_->statuses.clear();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 150));
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
  AwaitFrame();  // the connection asks for a frame at once
  EXPECT_EQ(Trace().Points[0].y, 20 + 150) << "the trace comes back";
}

TEST_F(AppFixture, OnlyClicksRunHandlersAndTheDownButtonRunsAgain) {
  Start();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(40, 100));
  Control("timeBase5ms")->setChecked(true);  // a program write runs nothing
  EXPECT_FALSE(Control("timeBase10ms")->isChecked());
  ScopeTick();
  EXPECT_EQ(std::count(driver_->calls.begin(), driver_->calls.end(), "SetBaudRate(54400)"), 0);
  Control("timeBase5ms")->click();
  Control("timeBase5ms")->click();  // already down: stays down, runs again
  EXPECT_TRUE(Control("timeBase5ms")->isChecked());
  ScopeTick();
  EXPECT_EQ(std::count(driver_->calls.begin(), driver_->calls.end(), "SetBaudRate(54400)"), 2);

  Control("divider100")->click();
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->VoltageMultiplier(), 100);
  Control("divider1")->setChecked(true);
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->VoltageMultiplier(), 100);
}

TEST_F(AppFixture, ATimeBaseClickBeforeTheFirstCheckIsReported) {
  Start();
  Control("timeBase100ms")->click();
  ASSERT_TRUE(WaitUntil([this] { return !Boxes().empty(); }));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Error");
  EXPECT_EQ(Boxes()[0].text, "FT_SetBaudRate - Invalid Handle...");
  EXPECT_EQ(Trace().PointCount, 320);
}

TEST_F(AppFixture, SaveImageWritesTheBackBufferAndReportsWhatFails) {
  Start();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 60));
  ScopeTick();

  dialogs_.saveAnswers = {std::nullopt};
  Control<QAction>("saveImageAction")->trigger();
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs_.saveRequests[0].title, "Save Image");
  EXPECT_EQ(dialogs_.saveRequests[0].fileName, "image.bmp");
  EXPECT_FALSE(QFile::exists(work_.filePath("image.bmp")));

  QDir(work_.path()).mkdir("shots");
  const QString target = work_.filePath("shots/trace.bmp");
  dialogs_.saveAnswers = {target};
  Control<QAction>("saveImageAction")->trigger();
  const QImage saved(target, "bmp");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(344, 303));
  EXPECT_EQ(QColor(saved.pixel(12, 80)), QColor(Qt::yellow));
  EXPECT_EQ(QDir::currentPath(), work_.filePath("shots")) << "the folder becomes current";

  const QString nowhere = work_.filePath("missing/trace.bmp");
  dialogs_.saveAnswers = {nowhere};
  Control<QAction>("saveImageAction")->trigger();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Tarvix");
  EXPECT_TRUE(Boxes()[0].text.startsWith("Cannot create file \"" + nowhere + "\". "));
}

// Larger, the trace area takes the room; the panel and the strip keep their
// size at the right and the bottom. A BMP is still the picture at its own
// size, a PNG what the area shows with what it was taken at in a corner.
TEST_F(AppFixture, ALargerWindowGrowsTheTraceAreaAloneAndSavesBothPictures) {
  Start();
  window().show();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 60));
  ScopeTick();
  window().resize(1000, 700);
  ASSERT_TRUE(WaitUntil([this] { return window().size() == QSize(1000, 700); }));
  const int client = window().centralWidget()->height();
  EXPECT_EQ(Control<QWidget>("traceArea")->geometry(), QRect(0, 0, 839, client - 60));
  EXPECT_EQ(Control<QWidget>("controlPanel")->geometry(), QRect(839, 0, 161, 303));
  EXPECT_EQ(Control<QWidget>("dividerPanel")->geometry(), QRect(0, client - 60, 505, 60));
  const QImage shown = Control<QWidget>("traceArea")->grab().toImage();
  int yellow = 0;
  for (int x = 0; x < shown.width(); ++x) {
    for (int y = 0; y < shown.height(); ++y) {
      if (QColor(shown.pixel(x, y)) == QColor(Qt::yellow)) {
        ++yellow;
        break;
      }
    }
  }
  EXPECT_GE(yellow, 600);

  dialogs_.saveAnswers = {work_.filePath("big.bmp")};
  Control<QAction>("saveImageAction")->trigger();
  EXPECT_EQ(QImage(work_.filePath("big.bmp")).size(), QSize(344, 303));
  dialogs_.saveAnswers = {work_.filePath("big.png")};
  Control<QAction>("saveImageAction")->trigger();
  const QImage png(work_.filePath("big.png"));
  EXPECT_EQ(png.size(), QSize(839, client - 60));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(AppFixture, TheWindowsSizeAndPlaceAreKeptInTheirOwnGroup) {
  Start();
  window().show();
  window().resize(700, 500);
  ASSERT_TRUE(WaitUntil([this] { return window().size() == QSize(700, 500); }));
  const QRect left = window().geometry();
  window().close();
  QSettings saved(QSettings::NativeFormat, QSettings::UserScope, "Velkor", "Tarvix");
  EXPECT_EQ(saved.value("Window/Width").toString(), "700");
  EXPECT_EQ(saved.value("Window/Height").toString(), "500");
  EXPECT_EQ(saved.value("Window/Maximised").toString(), "false");
  EXPECT_FALSE(saved.contains("DevID")) << "the four stored values are not written";

  Start();
  EXPECT_EQ(window().size(), window().minimumSize()) << "the face's own size until restored";
  window().RestorePlacement();
  EXPECT_EQ(window().geometry().size(), left.size());
}

TEST_F(AppFixture, MenuCommandsShowTheDialogsModally) {
  Start();
  Control<QAction>("setupAction")->trigger();
  Control<QAction>("aboutAction")->trigger();
  ASSERT_EQ(dialogs_.modalDialogs.size(), 2u);
  EXPECT_EQ(dialogs_.modalDialogs[0], windows_.options.get());
  EXPECT_EQ(dialogs_.modalDialogs[1], static_cast<QDialog*>(windows_.about.get()));
  EXPECT_EQ(Control<QAction>("setupAction")->shortcut(), QKeySequence(Qt::Key_F12));
  EXPECT_EQ(Control<QAction>("saveImageAction")->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(Control<QAction>("chooseDataFileAction")->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(AppFixture, TheZeroAdjustmentOfTheOptionsDialogReachesEveryFrame) {
  Start();
  windows_.options->zeroAdjustEdit->setText("-20");
  windows_.options->LoadSettings();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 100));
  ScopeTick();
  EXPECT_EQ(Trace().Points[0].y, 20 + 120);
}

}  // namespace
