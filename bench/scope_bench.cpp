// The scope mode's per-tick work on the user-interface side. RenderTrace runs
// every 10 ms, so a frame should take a small fraction of that.
//
// Needs a QApplication (offscreen platform), made in main below; the display
// surfaces are made once, as at window creation, and shared by all benchmarks.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <exception>

#include "display/TraceDisplay.h"
#include "display/TracePoints.h"
#include "recorder/RecorderState.h"

namespace {

// The main window's picture area with its surfaces, made on first use. The
// grid picture comes from the usual places or the source tree's assets; when
// none loads, the black stand-in picture of the same size is drawn on.
class DisplaySurfaces {
 public:
  static DisplaySurfaces& Get() {
    static DisplaySurfaces surfaces;
    return surfaces;
  }
  bool gridLoaded() const { return gridLoaded_; }

 private:
  DisplaySurfaces() {
    QStringList candidates = display::GridFileCandidates();
    candidates << QFileInfo(QStringLiteral(__FILE__)).dir().filePath("../assets/grid.bmp");
    try {
      display::CreateSurfaces(&panel1_, candidates);
      gridLoaded_ = true;
    } catch (const std::exception&) {
      gridLoaded_ = false;
    }
  }
  ~DisplaySurfaces() { display::ReleaseSurfaces(); }

  display::TracePanel panel1_;
  bool gridLoaded_ = false;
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
  const bool gridLoaded = DisplaySurfaces::Get().gridLoaded();
  FillSineTrace(static_cast<int>(state.range(0)));
  recorder::Recording = state.range(1) != 0;
  for (auto _ : state) {
    display::RenderTrace();
    benchmark::DoNotOptimize(display::BackBuffer().constBits());
    benchmark::ClobberMemory();
  }
  recorder::Recording = false;
  display::PointCount = 0;
  state.SetLabel(gridLoaded ? "grid.bmp" : "no grid.bmp: black picture");
}
BENCHMARK(BM_RenderTrace)
    ->ArgNames({"points", "recording"})
    ->Args({320, 0})
    ->Args({320, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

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
