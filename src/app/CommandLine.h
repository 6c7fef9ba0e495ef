#pragma once
// The command line: which instrument to drive (real hardware, the simulator
// or a replayed capture), the runs without a window (--record, --capture,
// --measure, --spectrum, --list-devices) and where they publish, --help and --version.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "acquisition/ScopeMode.h"
#include "device/SimulatedInstrument.h"
#include "measure/Spectrum.h"
#include "publish/BrokerUrl.h"
#include "publish/Secret.h"

namespace app {

enum class InstrumentSource { kHardware, kSimulator, kReplay };

// --record FILE: the strip-chart recorder without a window.
struct RecordPlan {
  QString path;
  std::int32_t intervalMs = 1000;
  std::int32_t divider = 1;
  // Stop after this many rows (--count) or after this many ticks, one per
  // interval (--duration divided by the interval); neither: until signalled.
  std::optional<std::int32_t> rowCount;
  std::optional<std::int64_t> tickCount;
};

// --capture FILE --frames N: the raw pin states of N acquisition cycles.
struct CapturePlan {
  QString path;
  std::int32_t frames = 0;
};

// --measure: the measurements of each frame on stdout.
struct MeasurePlan {
  // How many frames; 0: until SIGINT, SIGTERM or SIGHUP.
  std::int64_t frames = 1;
  std::int32_t divider = 1;
  bool json = false;  // one JSON object a line instead of CSV
};

// --spectrum: one frame's spectrum on stdout, or each frame's peak.
struct SpectrumPlan {
  // With --frames: how many frames' peaks (0: until SIGINT, SIGTERM or
  // SIGHUP); without: one frame's every bin.
  std::optional<std::int64_t> frames;
  std::int32_t divider = 1;
  measure::SpectrumWindow window = measure::SpectrumWindow::kHann;
};

// --plot FILE --output PICTURE [--size WxH]: the recording viewer's picture
// of a data file, without a window.
struct PlotPlan {
  QString path;
  QString output;  // ends in .png or .svg
  bool svg = false;
  int width = 1200;
  int height = 600;
};

// --trigger EDGE[:LEVEL_V[:POSITION_PCT]]: with --measure and --export-trace,
// only frames in which the voltage crosses LEVEL_V (at the probe) with EDGE
// count, their trace starting POSITION_PCT of the way before the crossing.
struct TriggerPlan {
  acquisition::Edge edge = acquisition::Edge::kRising;
  double levelVolts = 0;
  std::int32_t positionPercent = 0;
};

// --export-trace FILE: one frame's trace, as the window shows it, to FILE.
struct ExportTracePlan {
  QString path;
  bool png = false;  // a PNG picture, by the name; CSV otherwise
  std::int32_t divider = 1;
};

// What a run says on stderr while it waits for frames with the crossing:
// "Waiting for trigger: the voltage has not risen through 1.5 V. ..."
QString TriggerWaitText(const TriggerPlan& trigger);

// --publish URL: rows or frames to an MQTT broker as well.
struct PublishPlan {
  publish::BrokerAddress address;
  // From --mqtt-password-file, else TARVIX_MQTT_PASSWORD; only with a user.
  // Shared, not copied, by the copies of the plan.
  std::shared_ptr<const publish::Secret> password;
  // Why the password file may be read by others, for stderr; or empty.
  std::string passwordWarning;
};

// The environment variable that may hold the broker's password.
inline constexpr char kPasswordVariable[] = "TARVIX_MQTT_PASSWORD";

struct LaunchPlan {
  InstrumentSource source = InstrumentSource::kHardware;
  ftd2xx::SignalOptions signal;
  QString replayPath;
  // Print the attached devices of the chosen source and exit, with no window.
  bool listDevices = false;
  // For the runs without a window: the baud rate of --time-base
  // (10ms when it is not given), or a replayed capture file's own.
  std::int32_t baudRate = 0;
  // The baud rate --time-base asked for, when it was given.
  std::optional<std::int32_t> requestedBaudRate;
  // The baud rate a replayed capture file states its frames were taken at;
  // set when the instrument is installed.
  std::optional<std::int32_t> capturedBaudRate;
  std::optional<RecordPlan> record;
  std::optional<CapturePlan> capture;
  std::optional<MeasurePlan> measure;
  std::optional<SpectrumPlan> spectrum;
  std::optional<ExportTracePlan> exportTrace;
  std::optional<TriggerPlan> trigger;
  std::optional<PublishPlan> publish;
  // --open FILE and data files named on the command line: each in a viewer
  // window, and no instrument.
  QStringList openPaths;
  std::optional<PlotPlan> plot;

  // A run without a window: --record, --capture, --measure, --spectrum or
  // --export-trace.
  bool Unattended() const { return record || capture || measure || spectrum || exportTrace; }
};

// Whether `path` holds a data file as the recorder writes it: one of its
// first lines is a header line of one (DATE:, TIME STEP:, VOLTAGE STEP:).
bool LooksLikeDataFile(const QString& path);

// The most frames --capture takes: a capture is replayed from memory, and
// must fit the replay's limit.
std::int32_t MaxCaptureFrames();

// Either a plan to start with, or an exit before any window opens: status 0
// with the help or version text for stdout, status 2 with an error for stderr.
struct CommandLineOutcome {
  std::optional<LaunchPlan> plan;
  int exitStatus = 0;
  QString message;
};

// Reads the program's own options; Qt's standard options (see
// WithoutQtOptions) are left to Qt.
CommandLineOutcome ParseCommandLine(const QStringList& arguments);

// `arguments` without Qt's standard options and their values (-style Fusion,
// -style=Fusion, -platform xcb, -display :1, -geometry 600x400, -reverse …,
// with one dash or two), which the application object takes from argv.
QStringList WithoutQtOptions(const QStringList& arguments);

// The value of Qt's -platform option, if it is given.
std::optional<QString> QtPlatformOption(const QStringList& arguments);

// Makes a driver backend for the live instrument.
using BackendMaker = std::function<std::unique_ptr<ftd2xx::DriverBackend>()>;

// The live instrument of the plan: the simulator when it chose one, otherwise
// the hardware through libftdi1 (with --replay too: the window takes it up
// when the capture is closed).
BackendMaker LiveInstrument(const LaunchPlan& plan);

// Installs the driver backend of the plan. Returns an error text when its
// source cannot be used (an unreadable capture). A replayed capture file
// states the rate its frames were taken at: the plan takes it as its
// capturedBaudRate and baudRate, whatever --time-base asked for.
std::optional<QString> InstallInstrument(LaunchPlan& plan);

// "c.bin was captured at 100ms: --time-base 10ms is ignored." when the plan
// replays a capture file taken at another rate than --time-base asked for;
// otherwise nothing.
std::optional<QString> IgnoredTimeBaseNote(const LaunchPlan& plan);

// A baud rate as the time base it gives ("100ms"), or "N baud" when it is
// none of the six.
QString TimeBaseCaption(std::int32_t baudRate);

// --list-devices: prints the installed backend's devices to stdout; returns
// the exit status (1 with a message on stderr when they cannot be listed).
int ListDevices();

}  // namespace app
