// The scope's per-frame work. On the acquisition thread: one cycle from the
// unpaced simulator (purge, write, read in chunks, decode). On the window's
// thread, when the frame arrives: readout, trigger search and trace points,
// then the trace area painting grid and trace straight onto the screen
// (BM_ScopeFrameArrivedAndDrawn), and with the Measurements or Spectrum
// window open their share too (the spectrum's should stay within half of a frame's). At
// "3ms" eleven frames arrive each second, so the window's share should be a
// small fraction of a millisecond.
//
// The windows are made as start-up makes them, inside main after the
// QApplication and destroyed before it.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "acquisition/Acquirer.h"
#include "app/SpectrumWindow.h"
#include "app/Startup.h"
#include "display/SpectrumPlot.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"
#include "measure/Measurements.h"
#include "measure/Spectrum.h"
#include "support/SimulatedSession.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"

namespace {

// Dialogs that never open: errors are printed, everything else is cancelled.
class PrintingDialogs : public ui::Dialogs {
  void ShowError(QWidget*, const QString& caption, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
  std::optional<QString> GetSaveFileName(QWidget*, const ui::SaveFileRequest&) override {
    return std::nullopt;
  }
  std::optional<QString> GetOpenFileName(QWidget*, const ui::OpenFileRequest&) override {
    return std::nullopt;
  }
  std::optional<QColor> GetColor(QWidget*, const QColor&) override { return std::nullopt; }
  int RunModal(QDialog&) override { return 0; }
  void OpenUrl(const QUrl&) override {}
};

QString AssetsFolder() {
  return QFileInfo(QStringLiteral(__FILE__)).dir().filePath("../assets");
}

// Frames as the acquisition thread hands them over, taken one after another
// from the unpaced simulator's default sine at "10ms": each differs a little
// from the last, as a live trace does.
std::vector<acquisition::Frame> SimulatedFrames(std::size_t count) {
  SimulatedSession simulated;
  std::vector<acquisition::Frame> frames(count);
  for (acquisition::Frame& frame : frames) {
    frame.decodedCount =
        acquisition::AcquireSamples(simulated.session, 0, frame.samples).decodedCount;
    frame.baudRate = simulated.session.BaudRate();
  }
  return frames;
}

// A scope frame of a sine over most of the screen: point i is
// (12 + i, 20 + sample), samples 27 to 227; `count` of them are joined.
void FillSineTrace(acquisition::TracePoints& trace, int count) {
  for (int i = 0; i < 320; ++i) {
    const double sample = 127.0 - 100.0 * std::sin(2.0 * M_PI * i / 106.0);
    trace.Points[i] = {12 + i, 20 + static_cast<int>(std::lround(sample))};
  }
  trace.PointCount = count;
}

// Args: points joined (320 in scope mode; 0 leaves the grid copy and the
// painter's set-up alone), and whether the "Recording" label is drawn.
void BM_RenderTrace(benchmark::State& state) {
  display::TraceView view;
  view.LoadGrid({AssetsFolder() + "/grid.bmp"});
  FillSineTrace(view.Trace(), static_cast<int>(state.range(0)));
  const bool label = state.range(1) != 0;
  for (auto _ : state) {
    view.RenderTrace(label);
    benchmark::DoNotOptimize(view.BackBuffer().constBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderTrace)
    ->ArgNames({"points", "recording"})
    ->Args({320, 0})
    ->Args({320, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

// The acquisition thread's work for one frame on the unpaced simulator.
void BM_AcquireSamples(benchmark::State& state) {
  SimulatedSession simulated(static_cast<std::int32_t>(state.range(0)));
  acquisition::Samples samples{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(acquisition::AcquireSamples(simulated.session, 0, samples));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AcquireSamples)
    ->ArgName("baud")
    ->Arg(27200)
    ->Arg(90666)
    ->Unit(benchmark::kMicrosecond);

// One frame's measurements: levels over the screen, timing over the frame.
void BM_Measure(benchmark::State& state) {
  const acquisition::Frame frame = SimulatedFrames(1).front();
  const double secondsPerSample = measure::SecondsPerSample(frame.baudRate);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        measure::Measure(frame.samples, frame.decodedCount, 1, secondsPerSample, 1));
  }
}
BENCHMARK(BM_Measure)->Unit(benchmark::kMicrosecond);

// One frame's spectrum, every decoded sample, the plan made once before.
void BM_Spectrum(benchmark::State& state) {
  const std::vector<acquisition::Frame> frames = SimulatedFrames(8);
  measure::SpectrumAnalyser analyser;
  const auto window = static_cast<measure::SpectrumWindow>(state.range(0));
  std::size_t next = 0;
  for (auto _ : state) {
    const acquisition::Frame& frame = frames[next++ % frames.size()];
    benchmark::DoNotOptimize(analyser
                                 .Analyse(frame.samples, frame.decodedCount,
                                          measure::SecondsPerSample(frame.baudRate), 1, window)
                                 .peak);
  }
}
BENCHMARK(BM_Spectrum)
    ->ArgName("window")
    ->Arg(static_cast<int>(measure::SpectrumWindow::kHann))
    ->Arg(static_cast<int>(measure::SpectrumWindow::kFlatTop))
    ->Unit(benchmark::kMicrosecond);

// The readout with a reading that changes at every frame.
void BM_ShowVoltage(benchmark::State& state) {
  display::VoltageReadout readout(QLocale::c());
  readout.SetVoltageMultiplier(1);
  double x = 100.0;
  for (auto _ : state) {
    readout.ShowVoltage(x);
    x = x < 150.0 ? x + 0.0625 : 100.0;
  }
}
BENCHMARK(BM_ShowVoltage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  PrintingDialogs dialogs;
  ui::ErrorReporter errors(dialogs, "Tarvix");
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const QString previous = QDir::currentPath();
  QDir::setCurrent(AssetsFolder());
  app::Windows windows = app::CreateWindows(dialogs, errors, QLocale::c());
  QDir::setCurrent(previous);
  app::MainWindow& window = *windows.mainWindow;
  window.EnterScopeMode();  // as a connection does: 320 points
  window.findChild<QTimer*>("supervisorTimer")->stop();
  window.findChild<display::VoltageReadout*>("readout")->SetVoltageMultiplier(1);
  window.findChild<QAbstractButton*>("syncExternal")
      ->setChecked(true);  // the trigger search runs too
  const std::vector<acquisition::Frame> frames = SimulatedFrames(8);

  // Frame arrival to finished picture: everything the window's thread does
  // for one scope frame, the frames taking turns so that the readout and
  // the values change as they do live.
  benchmark::RegisterBenchmark("BM_ScopeFrameArrived", [&](benchmark::State& state) {
    std::size_t next = 0;
    for (auto _ : state) {
      window.ScopeFrameArrived(frames[next++ % frames.size()]);
      // The picture itself is painted by the trace area (see below).
      benchmark::DoNotOptimize(window.traceView().Polyline());
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMicrosecond);

  // Frame arrival and the trace area drawn as the screen would show it, with
  // the window at its own size (505 x 363 client area) and at 1000 x 700.
  benchmark::RegisterBenchmark("BM_ScopeFrameArrivedAndDrawn", [&](benchmark::State& state) {
    const int menu = window.height() - window.centralWidget()->height();
    window.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)) + menu);
    QCoreApplication::sendPostedEvents();
    auto* area = window.findChild<QWidget*>("traceArea");
    QImage shown(area->size(), QImage::Format_RGB32);
    std::size_t next = 0;
    for (auto _ : state) {
      window.ScopeFrameArrived(frames[next++ % frames.size()]);
      area->render(&shown);
      benchmark::DoNotOptimize(shown.constBits());
      benchmark::ClobberMemory();
    }
    state.counters["trace_width"] = area->width();
    window.resize(window.minimumSize());
    QCoreApplication::sendPostedEvents();
  })
      ->Args({505, 363})
      ->Args({1000, 700})
      ->Unit(benchmark::kMicrosecond);

  // The same with the Measurements window open: each frame is measured and
  // its values shown.
  benchmark::RegisterBenchmark("BM_ScopeFrameArrivedWithMeasurements", [&](benchmark::State&
                                                                               state) {
    auto* measurements = window.findChild<QWidget*>("measurementsWindow");
    measurements->show();
    std::size_t next = 0;
    for (auto _ : state) {
      window.ScopeFrameArrived(frames[next++ % frames.size()]);
      benchmark::DoNotOptimize(window.traceView().Polyline());
      benchmark::ClobberMemory();
    }
    measurements->hide();
  })->Unit(benchmark::kMicrosecond);

  // The same with the Spectrum window open: each frame's spectrum is taken
  // and handed to its plot, which is painted when the window next paints
  // (as the trace panel shows the picture composed here).
  auto* spectrum = window.findChild<app::SpectrumWindow*>("spectrumWindow");
  benchmark::RegisterBenchmark("BM_ScopeFrameArrivedWithSpectrum", [&](benchmark::State& state) {
    spectrum->show();
    std::size_t next = 0;
    for (auto _ : state) {
      window.ScopeFrameArrived(frames[next++ % frames.size()]);
      benchmark::DoNotOptimize(window.traceView().Polyline());
      benchmark::ClobberMemory();
    }
    spectrum->hide();
  })->Unit(benchmark::kMicrosecond);

  // The spectrum's own share of a frame on the window's thread, with the
  // window open: the frame kept, transformed and handed to the plot.
  benchmark::RegisterBenchmark("BM_SpectrumOfFrame", [&](benchmark::State& state) {
    spectrum->show();
    std::size_t next = 0;
    for (auto _ : state) {
      const acquisition::Frame& frame = frames[next++ % frames.size()];
      spectrum->ShowFrame(frame.samples, frame.decodedCount,
                          measure::SecondsPerSample(frame.baudRate), 1);
      benchmark::ClobberMemory();
    }
    spectrum->hide();
  })->Unit(benchmark::kMicrosecond);

  // The plot's paint of a new spectrum, at the window's first size: what
  // the screen costs on top, as the trace panel's paint does for the trace.
  benchmark::RegisterBenchmark("BM_SpectrumPaint", [&](benchmark::State& state) {
    spectrum->show();
    display::SpectrumPlot& plot = spectrum->Plot();
    QImage picture(plot.size(), QImage::Format_RGB32);
    std::size_t next = 0;
    for (auto _ : state) {
      const acquisition::Frame& frame = frames[next++ % frames.size()];
      state.PauseTiming();
      spectrum->ShowFrame(frame.samples, frame.decodedCount,
                          measure::SecondsPerSample(frame.baudRate), 1);
      state.ResumeTiming();
      plot.render(&picture);
      benchmark::DoNotOptimize(picture.constBits());
      benchmark::ClobberMemory();
    }
    spectrum->hide();
  })->Unit(benchmark::kMicrosecond);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
