// The scope mode's per-tick work on the user-interface side. RenderTrace runs
// every 10 ms, so a frame should take a small fraction of that.
//
// Needs a QApplication (offscreen platform), made in main below; the windows
// are made once, as at start-up, and shared by all benchmarks.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <exception>

#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "acquisition/AdcFrames.h"
#include "app/Startup.h"
#include "device/SimulatedInstrument.h"
#include "display/TraceDisplay.h"
#include "display/TracePoints.h"
#include "display/VoltageReadout.h"
#include "recorder/RecorderState.h"

namespace {

// The program's windows as start-up makes them, on the unpaced simulated
// instrument, with the grid picture from the source tree, a throw-away
// settings folder and dialogs that only print.
class BenchApp {
 public:
  static BenchApp& Get() {
    static BenchApp app;
    return app;
  }
  app::TForm1& form1() { return *windows_.Form1; }

 private:
  class PrintingDialogs : public ui::Dialogs {
    void ShowError(QWidget*, const QString& caption, const QString& text) override {
      std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    std::optional<QString> GetSaveFileName(QWidget*, const ui::SaveFileRequest&) override {
      return std::nullopt;
    }
    std::optional<QColor> GetColor(QWidget*, const QColor&) override { return std::nullopt; }
    int RunModal(QDialog&) override { return 0; }
    void OpenUrl(const QUrl&) override {}
  };

  BenchApp() {
    ui::InstallDialogs(&dialogs_);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    ftd2xx::SimulatorOptions options;
    options.paced = false;
    ftd2xx::InstallDriver(ftd2xx::MakeSimulatedInstrument(options));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QFileInfo(QStringLiteral(__FILE__)).dir().filePath("../assets"));
    windows_ = app::CreateWindows();
    QDir::setCurrent(previous);
    form1().Timer_s->stop();  // the benchmark runs the ticks itself
    form1().Timer2->stop();
    form1().Timer2Timer();  // connects, as one second after start
  }

  PrintingDialogs dialogs_;
  QTemporaryDir settings_;
  app::Windows windows_;
};

// A scope frame of a sine over most of the screen: point i is
// (12 + i, 20 + sample), samples 27 to 227; `count` of them are joined.
void FillSineTrace(int count) {
  for (int i = 0; i < 320; ++i) {
    const double sample = 127.0 - 100.0 * std::sin(2.0 * M_PI * i / 106.0);
    display::Points[i] = {12 + i, 20 + static_cast<int>(std::lround(sample))};
  }
  display::PointCount = count;
}

// Args: points joined (320 in scope mode; 0 leaves the grid copy and the
// painter's set-up alone), and whether the "Recording" label is drawn.
void BM_RenderTrace(benchmark::State& state) {
  BenchApp::Get();
  FillSineTrace(static_cast<int>(state.range(0)));
  recorder::Recording = state.range(1) != 0;
  for (auto _ : state) {
    display::RenderTrace();
    benchmark::DoNotOptimize(display::BackBuffer().constBits());
    benchmark::ClobberMemory();
  }
  recorder::Recording = false;
  display::PointCount = 0;
}
BENCHMARK(BM_RenderTrace)
    ->ArgNames({"points", "recording"})
    ->Args({320, 0})
    ->Args({320, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

// One whole scope tick at the 10 ms time base: acquisition from the unpaced
// simulator, decoding, readout, trigger search on a rising edge, trace points
// and the rendered picture.
void BM_ScopeTick(benchmark::State& state) {
  app::TForm1& form1 = BenchApp::Get().form1();
  form1.b_te->setChecked(true);
  for (auto _ : state) {
    form1.Timer_sTimer();
    benchmark::ClobberMemory();
  }
  form1.b_ti->setChecked(true);
}
BENCHMARK(BM_ScopeTick)->Unit(benchmark::kMicrosecond);

// The acquisition cycle alone on the same simulator: purge, write, read, decode.
void BM_AcquireSamples(benchmark::State& state) {
  BenchApp::Get();
  for (auto _ : state) {
    acquisition::AcquireSamples();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AcquireSamples)->Unit(benchmark::kMicrosecond);

// The readout with a reading that changes at every tick.
void BM_ShowVoltage(benchmark::State& state) {
  BenchApp::Get();
  double x = 100.0;
  for (auto _ : state) {
    display::ShowVoltage(x);
    x = x < 150.0 ? x + 0.0625 : 100.0;
  }
}
BENCHMARK(BM_ShowVoltage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
