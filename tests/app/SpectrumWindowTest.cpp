// The Spectrum window in the main window's company, and the whole frame
// exported as CSV and WAV.

#include "app/SpectrumWindow.h"

#include <sndfile.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/AppFixture.h"
#include "device/SimulatedInstrument.h"
#include "display/SpectrumPlot.h"
#include "measure/Measurements.h"
#include "ui/SettingsStore.h"

namespace {

using test_support::AppFixture;
using test_support::FramesOf;
using test_support::WaitUntil;

// A sine of `amplitude` counts, `period` samples long.
std::vector<std::uint8_t> Sine(double amplitude, double period, std::size_t count = 941) {
  std::vector<std::uint8_t> codes(count);
  for (std::size_t i = 0; i < count; ++i) {
    codes[i] = static_cast<std::uint8_t>(
        127 -
        std::lround(amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period)));
  }
  return codes;
}

class SpectrumWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Start();
    Connect();
  }
  app::SpectrumWindow& Spectrum() { return *Control<app::SpectrumWindow>("spectrumWindow"); }
  display::SpectrumPlot& Plot() { return Spectrum().Plot(); }
  QAction* Action() { return Control<QAction>("spectrumAction"); }
};

// F7 opens it; each scope frame's spectrum shows, its peak written on it,
// at the frame's own time base; the window function is chosen in it.
TEST_F(SpectrumWindowTest, ShowsEachFramesSpectrumWithItsPeak) {
  EXPECT_FALSE(Spectrum().isVisible());
  EXPECT_EQ(Action()->shortcut(), QKeySequence(Qt::Key_F7));
  // A 20-sample period at "10ms": 160 Hz; at "3ms" (93.75 us a sample) 533.3 Hz.
  driver_->readStream = FramesOf(Sine(80, 20));
  ScopeTick();
  EXPECT_EQ(Plot().BinCount(), 0u) << "nothing is analysed while the window is closed";
  Action()->trigger();
  EXPECT_TRUE(Spectrum().isVisible());
  EXPECT_EQ(Spectrum().windowTitle(), "Tarvix Spectrum");
  ASSERT_GT(Plot().BinCount(), 400u) << "the frame drawn last, analysed as the window opens";
  EXPECT_TRUE(Plot().PeakText().startsWith("Peak 160.0 Hz  ")) << Plot().PeakText().toStdString();
  EXPECT_EQ(Plot().accessibleName(), "Spectrum");
  auto* peakText = Plot().findChild<QLabel*>("peakText");
  ASSERT_NE(peakText, nullptr);
  EXPECT_TRUE(peakText->isVisible());
  EXPECT_EQ(peakText->text(), Plot().PeakText()) << "written on the plot, and read out";
  EXPECT_EQ(peakText->accessibleName(), "Peak");

  // 80 counts: 0.784 V peak, -5.13 dBV RMS; the flat-top window reads it,
  // Hann falls short between bins.
  const double rms = 20 * std::log10(80 * 2.5 / 255 / std::numbers::sqrt2);
  const auto peakLevel = [&] {
    const QString text = Plot().PeakText();
    return text.section("  ", 1).section(' ', 0, 0).toDouble();
  };
  Spectrum().SetWindowFunction(measure::SpectrumWindow::kFlatTop);
  EXPECT_NEAR(peakLevel(), rms, 0.1) << "the kept frame is analysed again";
  auto* choice = Spectrum().findChild<QComboBox*>("windowFunction");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->accessibleName(), "Window function");
  choice->setCurrentIndex(2);  // rectangular
  EXPECT_EQ(Spectrum().WindowFunction(), measure::SpectrumWindow::kRectangular);

  Control("timeBase3ms")->click();
  AwaitFrame();
  ScopeTick();
  EXPECT_TRUE(Plot().PeakText().startsWith("Peak 533.")) << Plot().PeakText().toStdString();

  Control("divider10")->click();
  ScopeTick();
  EXPECT_EQ(Plot().TopDbv(), 30) << "volts at the probe: the axis follows the divider";
  EXPECT_NEAR(peakLevel(), rms + 20, 4) << "rectangular, 20 dB up through the divider";

  Action()->trigger();
  EXPECT_FALSE(Spectrum().isVisible());
}

// OFF and a single shot leave it standing on the last frame drawn.
TEST_F(SpectrumWindowTest, FreezesWithOffAndSingle) {
  Action()->trigger();
  driver_->readStream = FramesOf(Sine(80, 20));
  ScopeTick();
  const QString first = Plot().PeakText();
  ASSERT_TRUE(first.startsWith("Peak 160.0 Hz")) << first.toStdString();

  Control("powerOff")->click();
  driver_->readStream = FramesOf(Sine(80, 40));
  window().ScopeTick();
  EXPECT_FALSE(window().FrameInFlight());
  EXPECT_EQ(Plot().PeakText(), first);

  Control<QAction>("singleAction")->trigger();  // the next frame, then OFF
  AwaitFrame();
  EXPECT_TRUE(Control("powerOff")->isChecked());
  const QString shot = Plot().PeakText();
  EXPECT_TRUE(shot.startsWith("Peak 80.0 Hz")) << shot.toStdString();
  driver_->readStream = FramesOf(Sine(80, 10));
  window().ScopeTick();
  EXPECT_FALSE(window().FrameInFlight());
  EXPECT_EQ(Plot().PeakText(), shot);
}

// The line is drawn into the kept picture: where a spectrum peaks, a run of
// the trace's yellow; the next spectrum leaves nothing of the last one but
// the grid.
TEST_F(SpectrumWindowTest, EachSpectrumReplacesTheLastInThePicture) {
  Action()->trigger();
  Spectrum().resize(600, 360);
  display::SpectrumPlot& plot = Plot();
  const auto yellowNear = [&](double hertz, double dbv) {
    const QImage& picture = plot.Picture();
    const qreal ratio = picture.devicePixelRatio();
    const int x = static_cast<int>(std::lround(plot.XOfFrequency(hertz) * ratio));
    const int y = static_cast<int>(std::lround(plot.YOfLevel(dbv) * ratio));
    int found = 0;
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) found += picture.pixel(x + dx, y + dy) == qRgb(255, 255, 0);
    }
    return found;
  };
  const double level = 20 * std::log10(80 * 2.5 / 255 / std::numbers::sqrt2);
  driver_->readStream = FramesOf(Sine(80, 20));  // 160 Hz
  ScopeTick();
  EXPECT_GT(yellowNear(160, level), 0) << "the peak is drawn";
  const QImage before = plot.Picture().copy();

  driver_->readStream = FramesOf(Sine(80, 40));  // 80 Hz
  ScopeTick();
  EXPECT_GT(yellowNear(80, level), 0);
  EXPECT_EQ(yellowNear(160, level), 0) << "the last peak is gone";
  EXPECT_NE(plot.Picture(), before);

  // Composed anew, the picture is the same as the one kept up to date.
  const QImage kept = plot.Picture().copy();
  plot.resize(plot.width() + 1, plot.height());
  EXPECT_EQ(plot.Picture().width(), qRound(plot.width() * plot.devicePixelRatioF()));
  plot.resize(plot.width() - 1, plot.height());
  EXPECT_EQ(plot.Picture(), kept);
}

// The marker follows the mouse over the plot, and the arrow keys; it goes
// when the mouse leaves.
TEST_F(SpectrumWindowTest, AMarkerFollowsTheMouse) {
  Action()->trigger();
  Spectrum().resize(600, 360);
  driver_->readStream = FramesOf(Sine(80, 20));
  ScopeTick();
  display::SpectrumPlot& plot = Plot();
  EXPECT_FALSE(plot.MarkerBin().has_value());
  const double binHz = 3200.0 / static_cast<double>(measure::SpectrumTransformLength(941));
  const auto moveTo = [&](double x) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, plot.height() / 2.0),
                     plot.mapToGlobal(QPointF(x, plot.height() / 2.0)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
  };
  moveTo(plot.XOfFrequency(1000));
  ASSERT_TRUE(plot.MarkerBin().has_value());
  EXPECT_EQ(*plot.MarkerBin(), static_cast<std::size_t>(std::lround(1000 / binHz)));
  EXPECT_TRUE(plot.MarkerText().startsWith(
      "Marker " +
      display::FrequencyText(binHz * static_cast<double>(*plot.MarkerBin()), QLocale::c())))
      << plot.MarkerText().toStdString();
  auto* markerText = plot.findChild<QLabel*>("markerText");
  ASSERT_NE(markerText, nullptr);
  EXPECT_TRUE(markerText->isVisible());
  EXPECT_EQ(markerText->text(), plot.MarkerText()) << "written on the plot, and read out";

  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  const std::size_t before = *plot.MarkerBin();
  QCoreApplication::sendEvent(&plot, &right);
  EXPECT_EQ(plot.MarkerBin(), before + 1);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QCoreApplication::sendEvent(&plot, &home);
  EXPECT_EQ(plot.MarkerBin(), static_cast<std::size_t>(std::lround(160 / binHz)))
      << "Home: on the peak";

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&plot, &leave);
  EXPECT_FALSE(plot.MarkerBin().has_value());
  EXPECT_TRUE(plot.MarkerText().isEmpty());
  EXPECT_FALSE(markerText->isVisible());
  moveTo(2);  // left of the plot, over the level labels
  EXPECT_FALSE(plot.MarkerBin().has_value());
}

// Whether it is open, its place, size and window function come back at the
// next start from a group of their own (a place and size that fit the
// offscreen screen's 400 x 300 pixels at two device pixels per pixel); a
// place off the screen is brought back onto it.
TEST_F(SpectrumWindowTest, ItsPlaceIsKeptAndKeptOnScreen) {
  Action()->trigger();
  Spectrum().SetWindowFunction(measure::SpectrumWindow::kFlatTop);
  Spectrum().move(20, 30);
  Spectrum().resize(320, 240);
  window().close();
  windows_ = {};
  {
    const ui::SettingsStore store;
    EXPECT_FALSE(store.Exists()) << "no value of the Options dialog was written";
    EXPECT_EQ(store.ReadText("Spectrum", "Open"), "true");
    EXPECT_EQ(store.ReadText("Spectrum", "Width"), "320");
    EXPECT_EQ(store.ReadText("Spectrum", "Window"), "flattop");
  }
  Start();
  EXPECT_FALSE(Spectrum().isVisible()) << "it comes back with the main window";
  window().show();
  EXPECT_TRUE(Spectrum().isVisible());
  EXPECT_EQ(Spectrum().pos(), QPoint(20, 30));
  EXPECT_EQ(Spectrum().size(), QSize(320, 240));
  EXPECT_EQ(Spectrum().WindowFunction(), measure::SpectrumWindow::kFlatTop);
  EXPECT_TRUE(Action()->isChecked());
  window().close();
  windows_ = {};

  {
    ui::SettingsStore store;
    store.WriteText("Spectrum", "Left", "-4000");
    store.WriteText("Spectrum", "Top", "90000");
    store.WriteText("Spectrum", "Width", "20000");
    store.Commit();
  }
  Start();
  window().show();
  ASSERT_TRUE(Spectrum().isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(Spectrum().frameGeometry()))
      << Spectrum().frameGeometry().x() << "," << Spectrum().frameGeometry().y() << " "
      << Spectrum().frameGeometry().width() << "x" << Spectrum().frameGeometry().height();
  EXPECT_TRUE(Boxes().empty());
}

// The whole frame of the simulator's 50 Hz sine, as CSV and as WAV: every
// decoded sample, the CSV's screen rows those of the trace, the WAV's
// length at its rate the frame's span.
class WholeFrameExport : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ftd2xx::SimulatorOptions options;
    options.paced = false;
    ftd2xx::InstallDriver(ftd2xx::MakeSimulatedInstrument(options));
    driver_ = nullptr;
    Start();
    window().SupervisorTick();
    ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
    AwaitFrame();
    ScopeTick();
    Control("powerOff")->click();  // the frame stays
  }
};

TEST_F(WholeFrameExport, CsvAndWavHoldEveryDecodedSample) {
  auto* exportFrame = Control<QAction>("exportFrameAction");
  ASSERT_TRUE(exportFrame->isEnabled());
  EXPECT_EQ(exportFrame->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  const QString csv = work_.filePath("frame.csv");
  const QString wav = work_.filePath("frame.wav");
  dialogs_.saveAnswers = {csv, wav};
  exportFrame->trigger();
  exportFrame->trigger();
  ASSERT_EQ(dialogs_.saveRequests.size(), 2u);
  EXPECT_EQ(dialogs_.saveRequests[0].pattern, "*.csv *.wav");
  EXPECT_TRUE(Boxes().empty());

  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.takeLast(), "") << "the last line ends";
  ASSERT_EQ(lines.takeFirst(), "sample,time_s,volts,on_screen");
  ASSERT_GE(lines.size(), 939) << "a full cycle decodes about 941 samples";
  ASSERT_LE(lines.size(), 1001);
  const double secondsPerSample = measure::SecondsPerSample(27200);
  std::vector<double> volts;
  std::vector<std::size_t> shown;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].split(',');
    ASSERT_EQ(fields.size(), 4) << lines[i].toStdString();
    EXPECT_EQ(fields[0].toLongLong(), i);
    EXPECT_NEAR(fields[1].toDouble(), static_cast<double>(i) * secondsPerSample, 1e-9);
    volts.push_back(fields[2].toDouble());
    EXPECT_LE(std::abs(volts.back()), 1.05) << "the 1.0 V sine and a count of noise";
    if (fields[3] == "1") shown.push_back(static_cast<std::size_t>(i));
  }
  // The trace's points are the rows marked on screen (free running: 1 to 320).
  ASSERT_EQ(shown.size(), 320u);
  EXPECT_EQ(shown.front(), 1u);
  EXPECT_EQ(shown.back(), 320u);
  for (std::size_t i = 0; i < 320; ++i) {
    const int sample = Trace().Points[i].y - 20;
    EXPECT_NEAR(volts[shown[i]], (127 - sample) * 2.5 / 255, 5e-6) << i;
  }
  EXPECT_GT(*std::max_element(volts.begin(), volts.end()), 0.95) << "a whole 50 Hz period";

  SF_INFO info{};
  SNDFILE* sound = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
  ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
  std::vector<float> read(static_cast<std::size_t>(info.frames));
  EXPECT_EQ(sf_readf_float(sound, read.data(), info.frames), info.frames);
  sf_close(sound);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.samplerate, 3200);
  ASSERT_EQ(read.size(), volts.size()) << "every decoded sample";
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], volts[i], 5e-6) << i;
  EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate,
              static_cast<double>(volts.size()) * secondsPerSample, secondsPerSample)
      << "the frame's span within one sample";

  // The screen's CSV stays as it was: 320 rows of time and volts.
  const QString screen = work_.filePath("trace.csv");
  dialogs_.saveAnswers = {screen};
  Control<QAction>("exportTraceAction")->trigger();
  QFile trace(screen);
  ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
  const QList<QByteArray> traceLines = trace.readAll().split('\n');
  EXPECT_EQ(traceLines.size(), 322);
  EXPECT_EQ(traceLines[0], "time_s,volts");
}

}  // namespace
