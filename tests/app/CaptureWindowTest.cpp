// Captures played in the window: at the rate they were taken at, opened
// with File > Open capture... in place of the instrument, and closed again
// for the live instrument.

#include <QAction>
#include <QFile>
#include <cmath>
#include <vector>

#include "app/AppFixture.h"
#include "app/MeasurementsWindow.h"
#include "device/CaptureFile.h"
#include "device/ReplayDriver.h"
#include "device/SimulatedInstrument.h"

namespace {

using Row = app::MeasurementsWindow::Row;
using test_support::AppFixture;
using test_support::FramesOf;
using test_support::WaitUntil;

// A square wave of 20 samples a period, 51 counts either side of 0 V:
// 16 Hz when taken at "100ms", 160 Hz at "10ms".
std::vector<std::uint8_t> Square() {
  std::vector<std::uint8_t> codes;
  for (int i = 0; i < 941; ++i) codes.push_back(static_cast<std::uint8_t>(i % 20 < 10 ? 76 : 178));
  return codes;
}

// A capture file of one cycle of `codes`, stating `baudRate`.
void WriteCapture(const QString& path, const std::vector<std::uint8_t>& codes,
                  std::uint32_t baudRate) {
  std::vector<std::uint8_t> frame = FramesOf(codes);
  frame.resize(32768);
  const auto header = device::EncodeCaptureHeader({32768, baudRate});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(header.data()), header.size());
  file.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
}

class CaptureWindow : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    slow_ = work_.filePath("slow.bin");
    WriteCapture(slow_, Square(), 2720);
  }
  app::MeasurementsWindow& Measurements() {
    return *Control<app::MeasurementsWindow>("measurementsWindow");
  }
  QString Frequency() { return Measurements().ValueText(Row::kFrequency); }
  // Waits until a switch of the instrument is answered and its connection
  // made, and the frame that asked for is drawn.
  void AwaitSwitch() {
    ASSERT_TRUE(WaitUntil(
        [this] { return !window().SwitchingInstrument() && window().InstrumentConnected(); }));
    AwaitFrame();
  }
  // The live instrument: the unpaced simulator's 50 Hz sine.
  static app::MainWindow::LiveInstrument Simulator() {
    return [] {
      ftd2xx::SimulatorOptions options;
      options.paced = false;
      return ftd2xx::MakeSimulatedInstrument(options);
    };
  }

  QString slow_;
};

// A capture taken at "100ms" plays at that rate, whatever the time base
// was: its button shows, the Measurements window (F5) reads 16 Hz and the
// trace's export (Ctrl+E) steps 3.125 ms a point.
TEST_F(CaptureWindow, ACaptureStartedWithPlaysAtItsOwnRate) {
  std::string error;
  auto replay = ftd2xx::ReplayDriver::Open(QFile::encodeName(slow_).toStdString(), error);
  ASSERT_NE(replay, nullptr) << error;
  ftd2xx::InstallDriver(std::move(replay));
  driver_ = nullptr;
  Start();
  window().UseInstruments(nullptr, app::MainWindow::PlayedCapture{slow_, 2720});
  EXPECT_EQ(window().windowTitle(), "Tarvix - playing slow.bin");
  Control<QAction>("measurementsAction")->trigger();
  window().SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
  AwaitFrame();
  ScopeTick();
  EXPECT_TRUE(Control("timeBase100ms")->isChecked());
  EXPECT_EQ(Frequency(), "16.00 Hz");
  EXPECT_EQ(Measurements().ValueText(Row::kPeriod), "62.50 ms");

  const QString path = work_.filePath("trace.csv");
  dialogs_.saveAnswers = {path};
  Control<QAction>("exportTraceAction")->trigger();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 322);
  EXPECT_EQ(lines[2].split(',')[0], "0.003125");
  EXPECT_EQ(lines[320].split(',')[0], "0.996875");
  EXPECT_FALSE(Control<QAction>("closeCaptureAction")->isEnabled()) << "no live instrument given";

  // Without a live instrument to go back to, another time base cannot
  // change the capture's: its frames keep their rate.
  Control("timeBase10ms")->click();
  AwaitFrame();
  ScopeTick();
  EXPECT_TRUE(Control("timeBase100ms")->isChecked());
  EXPECT_EQ(Frequency(), "16.00 Hz");
  EXPECT_TRUE(Boxes().empty());
}

// File > Open capture... plays the file in place of the instrument, which
// is released; another time base, or File > Close capture, takes the live
// instrument up again; a file that cannot be played is reported and the
// instrument stays.
TEST_F(CaptureWindow, OpenAndCloseACaptureInTheWindow) {
  Start();
  window().UseInstruments(Simulator(), std::nullopt);
  Control<QAction>("measurementsAction")->trigger();
  Connect();
  auto* open = Control<QAction>("openCaptureAction");
  auto* close = Control<QAction>("closeCaptureAction");
  EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  EXPECT_FALSE(close->isEnabled());
  driver_ = nullptr;  // the fake driver goes with the first switch

  dialogs_.openAnswers = {slow_};
  open->trigger();
  ASSERT_EQ(dialogs_.openRequests.size(), 1u);
  EXPECT_EQ(dialogs_.openRequests[0].pattern, "*.bin");
  AwaitSwitch();
  ASSERT_TRUE(window().PlayingCapture().has_value());
  EXPECT_EQ(window().PlayingCapture()->baudRate, 2720);
  EXPECT_EQ(window().windowTitle(), "Tarvix - playing slow.bin");
  EXPECT_TRUE(close->isEnabled());
  EXPECT_TRUE(Control("timeBase100ms")->isChecked());
  ScopeTick();
  EXPECT_EQ(Frequency(), "16.00 Hz");
  EXPECT_EQ(Trace().Points[0].y, 20 + 76);

  // Another time base: the simulator at "3ms" (93.75 us a sample).
  Control("timeBase3ms")->click();
  AwaitSwitch();
  EXPECT_FALSE(window().PlayingCapture().has_value());
  EXPECT_EQ(window().windowTitle(), "Tarvix");
  EXPECT_FALSE(close->isEnabled());
  ScopeTick();
  EXPECT_TRUE(Control("timeBase3ms")->isChecked());
  EXPECT_NEAR(Frequency().section(' ', 0, 0).toDouble(), 50, 0.5) << Frequency().toStdString();

  // Open again, then File > Close capture: back at "10ms", as a connection
  // configures the instrument.
  dialogs_.openAnswers = {slow_};
  open->trigger();
  AwaitSwitch();
  EXPECT_TRUE(window().PlayingCapture().has_value());
  ScopeTick();
  EXPECT_EQ(Frequency(), "16.00 Hz");
  close->trigger();
  AwaitSwitch();
  EXPECT_FALSE(window().PlayingCapture().has_value());
  EXPECT_TRUE(Control("timeBase10ms")->isChecked());
  ScopeTick();
  EXPECT_NEAR(Frequency().section(' ', 0, 0).toDouble(), 50, 0.5) << Frequency().toStdString();
  EXPECT_TRUE(Boxes().empty());

  // A file that cannot be played: reported, and the simulator goes on.
  const QString missing = work_.filePath("missing.bin");
  dialogs_.openAnswers = {missing};
  open->trigger();
  ASSERT_TRUE(WaitUntil([this] { return !window().SwitchingInstrument(); }));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Boxes()[0].text.startsWith("Cannot read replay file \"" + missing + "\": "))
      << Boxes()[0].text.toStdString();
  EXPECT_EQ(window().windowTitle(), "Tarvix");
  EXPECT_TRUE(window().InstrumentConnected());
  AwaitFrame();
  ScopeTick();
  EXPECT_NEAR(Frequency().section(' ', 0, 0).toDouble(), 50, 0.5);

  // Cancelled: nothing changes.
  open->trigger();
  EXPECT_FALSE(window().SwitchingInstrument());
}

}  // namespace
