// The recording viewer on a million rows (eleven and a half days at 1 s),
// beside awk reading the same file, in one run:
//   AwkSum            awk '{s += $2} END {print s}' on the file: the yardstick
//   OpenAndDraw       the file read into rows and levels of detail, and the
//                     whole recording drawn with its axes (1200 x 600); its
//                     counters: the time over awk's (goal <= 1.5) and the
//                     memory the rows hold (goal <= 16 bytes a row)
//   PlotProgram/1     the whole program: tarvix --plot FILE --output x.png
//   PlotProgram/0     the same on a file of two rows: the program's start-up
//   Redraw/...        a zoom or pan redrawn at 1920 x 1080 (goal <= 16 ms):
//                     the whole recording, a tenth, a hundredth, an hour
//   ReadRows, Summarise  the parts of OpenAndDraw
//
// The file is written once, before the benchmarks, into a temporary folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "viewer/ColumnSummary.h"
#include "viewer/DataFileReader.h"
#include "viewer/LoadedRecording.h"
#include "viewer/RecordingPlot.h"

extern char** environ;

namespace {

constexpr int kRows = 1'000'000;

// The recording: a battery's slow discharge with a daily swing and noise,
// as the recorder writes it.
void WriteRecording(const std::string& path) {
  std::string text =
      "DATE: 16 Dec 2026 08:00:12\r\nTIME STEP: 1 = 1 s\r\nVOLTAGE STEP: 1 = 0.1 V\r\n\r\n"
      "N    VALUE\r\n\r\n";
  text.reserve(static_cast<std::size_t>(kRows) * 14);
  std::uint32_t noise = 12345;
  for (int n = 1; n <= kRows; ++n) {
    noise = noise * 1103515245u + 12345u;
    const int value = static_cast<int>(100 - n / 10000.0 + 20 * std::sin(n / 8000.0)) +
                      static_cast<int>((noise >> 16) % 7) - 3;
    text += std::to_string(n) + ' ' + std::to_string(std::clamp(value, -128, 127)) + "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

struct Files {
  QTemporaryDir folder;
  std::string recording = folder.filePath("week.txt").toStdString();
  std::string picture = folder.filePath("week.png").toStdString();
  std::string twoRows = folder.filePath("two.txt").toStdString();
};

Files& TheFiles() {
  static Files files;
  return files;
}

// Runs a program to its end with its output thrown away; seconds taken.
double Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double AwkOnce() {
  return Run({"awk", "{s += $2} END {print s}", TheFiles().recording});
}

// The median of a few of awk's runs, measured in the same run as ours.
double AwkMedian() {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) times.push_back(AwkOnce());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

void AwkSum(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AwkOnce());
}
BENCHMARK(AwkSum)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenAndDraw(benchmark::State& state) {
  const QString path = QString::fromStdString(TheFiles().recording);
  const double awk = AwkMedian();
  double ours = 0;
  double heldPerRow = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t before = HeapInUse();
    viewer::LoadedRecording recording(path, QLocale::c());
    recording.Refresh();
    heldPerRow = static_cast<double>(HeapInUse() - before) / kRows;
    const QImage image = viewer::PlotImage(
        recording, {viewer::WholeSpan(recording), std::nullopt, false}, QSize(1200, 600));
    benchmark::DoNotOptimize(image.constBits());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double mean = ours / static_cast<double>(state.iterations());
  state.counters["awk_ms"] = awk * 1000;
  state.counters["vs_awk"] = mean / awk;
  state.counters["bytes_per_row"] = heldPerRow;
}
BENCHMARK(OpenAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole program, started for each picture; with a file of two rows
// (argument 0) it is the start-up of a program with a user interface alone.
void PlotProgram(benchmark::State& state) {
  const double awk = AwkMedian();
  const std::string& data = state.range(0) == 0 ? TheFiles().twoRows : TheFiles().recording;
  double ours = 0;
  for (auto _ : state) {
    ours += Run({TARVIX_PROGRAM, "--plot", data, "--output", TheFiles().picture});
  }
  state.counters["awk_ms"] = awk * 1000;
  state.counters["vs_awk"] = ours / static_cast<double>(state.iterations()) / awk;
  state.SetLabel(state.range(0) == 0 ? "two rows" : "a million rows");
}
BENCHMARK(PlotProgram)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadRows(benchmark::State& state) {
  for (auto _ : state) {
    viewer::DataFileReader reader(TheFiles().recording);
    reader.Refresh();
    benchmark::DoNotOptimize(reader.Rows().Size());
  }
}
BENCHMARK(ReadRows)->Unit(benchmark::kMillisecond);

// A zoom or a pan: the picture of another stretch, drawn again at full-HD
// size. Arguments: the stretch's width as a fraction of the whole (1/N).
void Redraw(benchmark::State& state) {
  viewer::LoadedRecording recording(QString::fromStdString(TheFiles().recording), QLocale::c());
  recording.Refresh();
  const viewer::TimeSpan whole = viewer::WholeSpan(recording);
  const double width =
      state.range(0) == 0 ? 3600 : whole.Width() / static_cast<double>(state.range(0));
  QImage image(1920, 1080, QImage::Format_RGB32);
  double from = 0;
  for (auto _ : state) {
    // Each redraw a little further along, as a pan.
    if (width < whole.Width()) from = std::fmod(from + width / 7, whole.Width() - width);
    QPainter painter(&image);
    viewer::RecordingPlot(recording, {{from, from + width}, std::nullopt, false})
        .Paint(painter, QSizeF(1920, 1080));
  }
  state.SetLabel(state.range(0) == 0 ? "an hour" : "1/" + std::to_string(state.range(0)));
}
BENCHMARK(Redraw)->Arg(1)->Arg(10)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);

void Summarise(benchmark::State& state) {
  viewer::DataFileReader reader(TheFiles().recording);
  reader.Refresh();
  for (auto _ : state) {
    benchmark::DoNotOptimize(viewer::SummariseColumns(reader.Rows(), 1.0, 0, kRows, 1920).data());
  }
}
BENCHMARK(Summarise)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  WriteRecording(TheFiles().recording);
  std::ofstream(TheFiles().twoRows, std::ios::binary)
      << "DATE: 16 Dec 2026 08:00:12\r\nTIME STEP: 1 = 1 s\r\nVOLTAGE STEP: 1 = 0.1 V\r\n\r\n"
         "N    VALUE\r\n\r\n1 5\r\n2 6\r\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
