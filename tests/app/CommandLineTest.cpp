#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <optional>
#include <vector>

#include "app/DisplayCheck.h"
#include "device/CaptureFile.h"
#include "device/Ftd2xx.h"

namespace {

// `arguments` are refused before anything starts: status 2, the message
// beginning with `message` and ending with where to look for help.
app::CommandLineOutcome ExpectRefused(const QStringList& arguments, const QString& message) {
  const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + arguments);
  const std::string name = arguments.join(' ').toStdString();
  EXPECT_FALSE(outcome.plan.has_value()) << name;
  EXPECT_EQ(outcome.exitStatus, 2) << name;
  EXPECT_TRUE(outcome.message.startsWith("tarvix: " + message)) << outcome.message.toStdString();
  EXPECT_TRUE(outcome.message.endsWith("Try 'tarvix --help' for more information."))
      << outcome.message.toStdString();
  return outcome;
}

using app::InstrumentSource;

TEST(CommandLine, ChoosesTheInstrumentOrExitsBeforeAnyWindow) {
  struct Case {
    QStringList arguments;
    int exitStatus;  // -1: the program starts
    InstrumentSource source;
    QString messageStart;
  };
  const std::vector<Case> cases = {
      {{}, -1, InstrumentSource::kHardware, ""},
      {{"--simulate"}, -1, InstrumentSource::kSimulator, ""},
      {{"--signal", "square:200:0.5"}, -1, InstrumentSource::kSimulator, ""},
      {{"--replay", "capture.bin"}, -1, InstrumentSource::kReplay, ""},
      {{"--help"}, 0, {}, "Usage: tarvix [options]"},
      {{"--version"}, 0, {}, "tarvix " TARVIX_VERSION},
      {{"--signal", "saw"}, 2, {}, "tarvix: Invalid --signal: "},
      {{"--signal", "sine:0"}, 2, {}, "tarvix: Invalid --signal: "},
      {{"--simulate", "--replay", "x"}, 2, {}, "tarvix: --replay cannot be combined"},
      {{"--replay"}, 2, {}, "tarvix: Missing value after '--replay'."},
      {{"--bogus"}, 2, {}, "tarvix: Unknown option '--bogus'."},
      {{"--bogus=1", "--simulate"}, 2, {}, "tarvix: Unknown option '--bogus'."},
      {{"-stlye", "Fusion"}, 2, {}, "tarvix: Unknown option '-stlye'."},
      {{"--simulate", "-x"}, 2, {}, "tarvix: Unknown option '-x'."},
      {{"-h"}, 0, {}, "Usage: tarvix [options]"},
      {{"-v"}, 0, {}, "tarvix " TARVIX_VERSION},
      {{"extra"}, 2, {}, "tarvix: Unexpected argument: extra"},
  };
  for (const auto& c : cases) {
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    if (c.exitStatus < 0) {
      ASSERT_TRUE(outcome.plan.has_value()) << name;
      EXPECT_EQ(outcome.plan->source, c.source) << name;
    } else {
      EXPECT_FALSE(outcome.plan.has_value()) << name;
      EXPECT_EQ(outcome.exitStatus, c.exitStatus) << name;
      EXPECT_TRUE(outcome.message.startsWith(c.messageStart)) << outcome.message.toStdString();
    }
  }
  const auto square = app::ParseCommandLine({"tarvix", "--signal", "square:200:0.5"});
  EXPECT_EQ(square.plan->signal.shape, ftd2xx::SignalShape::kSquare);
  EXPECT_DOUBLE_EQ(square.plan->signal.frequencyHz, 200.0);
  EXPECT_DOUBLE_EQ(square.plan->signal.peakVolts, 0.5);
}

TEST(CommandLine, RecordAndCaptureTakeTheirOptions) {
  struct Case {
    QStringList arguments;
    std::int32_t baudRate;
    std::int32_t intervalMs;  // 0: no --record
    std::int32_t divider;
    std::optional<std::int32_t> rowCount;
    std::optional<std::int64_t> tickCount;
    std::int32_t frames;  // 0: no --capture
  };
  const std::vector<Case> cases = {
      {{"--record", "x.txt", "--simulate"}, 27200, 1000, 1, {}, {}, 0},
      {{"--record", "x.txt", "--interval", "30s", "--divider", "10", "--count", "5", "--time-base",
        "3ms"},
       90666,
       30000,
       10,
       5,
       {},
       0},
      {{"--record", "x.txt", "--interval", "10s", "--duration", "2h", "--divider", "100"},
       27200,
       10000,
       100,
       {},
       720,
       0},
      {{"--record", "x.txt", "--duration", "90"}, 27200, 1000, 1, {}, 90, 0},
      {{"--record", "x.txt", "--interval", "50s", "--duration", "99s"}, 27200, 50000, 1, {}, 1, 0},
      {{"--record", "x.txt", "--duration", "1d", "--time-base", "100ms"},
       2720,
       1000,
       1,
       {},
       86400,
       0},
      {{"--capture", "c.bin", "--frames", "3", "--simulate"}, 27200, 0, 0, {}, {}, 3},
      {{"--capture", "c.bin", "--frames", "8191", "--time-base", "50ms"}, 5440, 0, 0, {}, {}, 8191},
  };
  for (const Case& c : cases) {
    const std::string name = c.arguments.join(' ').toStdString();
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    ASSERT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
    const app::LaunchPlan& plan = *outcome.plan;
    EXPECT_EQ(plan.baudRate, c.baudRate) << name;
    ASSERT_EQ(plan.record.has_value(), c.intervalMs != 0) << name;
    if (plan.record) {
      EXPECT_EQ(plan.record->path, "x.txt");
      EXPECT_EQ(plan.record->intervalMs, c.intervalMs) << name;
      EXPECT_EQ(plan.record->divider, c.divider) << name;
      EXPECT_EQ(plan.record->rowCount, c.rowCount) << name;
      EXPECT_EQ(plan.record->tickCount, c.tickCount) << name;
    }
    ASSERT_EQ(plan.capture.has_value(), c.frames != 0) << name;
    if (plan.capture) {
      EXPECT_EQ(plan.capture->path, "c.bin");
      EXPECT_EQ(plan.capture->frames, c.frames) << name;
    }
  }
  EXPECT_EQ(app::MaxCaptureFrames(), 8191) << "(256 MiB - 20) / 32768";
}

// Qt's standard options go to Qt: they are not the program's to refuse, and
// they do not hide the program's own options around them.
TEST(CommandLine, QtsOwnOptionsAreLeftToQt) {
  const std::vector<std::pair<QStringList, QStringList>> cases = {
      {{"-style", "Fusion"}, {}},
      {{"-style=Fusion", "--simulate"}, {"--simulate"}},
      {{"--style", "Fusion", "--simulate"}, {"--simulate"}},
      {{"-platform", "offscreen", "-display", ":1", "-geometry", "600x400+0+0"}, {}},
      {{"-reverse", "-stylesheet", "look.qss", "--signal", "square"}, {"--signal", "square"}},
      {{"--record", "x.txt", "-reverse", "--count", "2"}, {"--record", "x.txt", "--count", "2"}},
      {{"-widgetcount", "-qwindowtitle", "Bench", "--replay", "c.bin"}, {"--replay", "c.bin"}},
  };
  for (const auto& [arguments, ours] : cases) {
    const std::string name = arguments.join(' ').toStdString();
    EXPECT_EQ(app::WithoutQtOptions(QStringList{"tarvix"} + arguments),
              QStringList{"tarvix"} + ours)
        << name;
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + arguments);
    EXPECT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
  }
  const auto styled = app::ParseCommandLine({"tarvix", "-style", "Fusion", "--simulate"});
  ASSERT_TRUE(styled.plan.has_value());
  EXPECT_EQ(styled.plan->source, app::InstrumentSource::kSimulator);
  EXPECT_EQ(app::ParseCommandLine({"tarvix", "-styel", "Fusion"}).exitStatus, 2)
      << "a misspelt option is still refused";
  EXPECT_EQ(app::QtPlatformOption({"tarvix", "-platform", "offscreen"}), "offscreen");
  EXPECT_EQ(app::QtPlatformOption({"tarvix", "--platform=vnc:size=800x600"}), "vnc:size=800x600");
  EXPECT_EQ(app::QtPlatformOption({"tarvix", "--simulate"}), std::nullopt);
}

TEST(CommandLine, MeasureTakesItsOptions) {
  struct Case {
    QStringList arguments;
    std::int32_t baudRate;
    std::int64_t frames;
    std::int32_t divider;
    bool json;
  };
  const std::vector<Case> cases = {
      {{"--measure"}, 27200, 1, 1, false},
      {{"--measure", "--frames", "0", "--format", "json"}, 27200, 0, 1, true},
      {{"--measure", "--frames", "25", "--time-base", "3ms", "--divider", "100", "--format", "csv"},
       90666,
       25,
       100,
       false},
  };
  for (const Case& c : cases) {
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
    const app::LaunchPlan& plan = *outcome.plan;
    ASSERT_TRUE(plan.measure.has_value()) << name;
    EXPECT_TRUE(plan.Unattended());
    EXPECT_FALSE(plan.record || plan.capture);
    EXPECT_EQ(plan.baudRate, c.baudRate) << name;
    EXPECT_EQ(plan.measure->frames, c.frames) << name;
    EXPECT_EQ(plan.measure->divider, c.divider) << name;
    EXPECT_EQ(plan.measure->json, c.json) << name;
  }
}

TEST(CommandLine, TriggerAndTraceExportTakeTheirOptions) {
  using acquisition::Edge;
  struct Case {
    QStringList arguments;
    Edge edge;
    double level;
    std::int32_t position;
  };
  const std::vector<Case> cases = {
      {{"--export-trace", "t.csv", "--trigger", "rising"}, Edge::kRising, 0, 0},
      {{"--export-trace", "t.png", "--trigger", "falling:-0.25"}, Edge::kFalling, -0.25, 0},
      {{"--measure", "--trigger", "rising:1.5:90"}, Edge::kRising, 1.5, 90},
      {{"--export-trace", "t.csv", "--trigger", "rising:0:50", "--divider", "10"},
       Edge::kRising, 0, 50},
  };
  for (const Case& c : cases) {
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
    ASSERT_TRUE(outcome.plan->trigger.has_value()) << name;
    EXPECT_TRUE(outcome.plan->Unattended()) << name;
    EXPECT_EQ(outcome.plan->trigger->edge, c.edge) << name;
    EXPECT_EQ(outcome.plan->trigger->levelVolts, c.level) << name;
    EXPECT_EQ(outcome.plan->trigger->positionPercent, c.position) << name;
  }
  const auto exported = app::ParseCommandLine({"tarvix", "--export-trace", "shot.PNG", "--divider",
                                               "100", "--time-base", "3ms"});
  ASSERT_TRUE(exported.plan && exported.plan->exportTrace);
  EXPECT_TRUE(exported.plan->exportTrace->png);
  EXPECT_EQ(exported.plan->exportTrace->divider, 100);
  EXPECT_EQ(exported.plan->baudRate, 90666);
  EXPECT_FALSE(exported.plan->trigger);

  for (const QString bad : {"up", "rising:x", "rising:0:91", "rising:0:-1", "falling:0:50:1",
                            "rising:nan", ""}) {
    ExpectRefused({"--measure", "--trigger", bad}, "Invalid --trigger \"" + bad + "\"");
  }
  ExpectRefused({"--trigger", "rising"}, "--trigger needs --measure or --export-trace.");
  ExpectRefused({"--record", "d.txt", "--trigger", "rising"},
                "--trigger needs --measure or --export-trace.");
  ExpectRefused({"--measure", "--export-trace", "t.csv"}, "--record, --capture, --measure");
  ExpectRefused({"--export-trace", ""}, "--export-trace needs a file name.");
}

TEST(CommandLine, SpectrumTakesItsOptions) {
  using measure::SpectrumWindow;
  struct Case {
    QStringList arguments;
    std::int32_t baudRate;
    std::optional<std::int64_t> frames;
    std::int32_t divider;
    SpectrumWindow window;
  };
  const std::vector<Case> cases = {
      {{"--spectrum"}, 27200, std::nullopt, 1, SpectrumWindow::kHann},
      {{"--spectrum", "--window", "flattop", "--time-base", "3ms"},
       90666,
       std::nullopt,
       1,
       SpectrumWindow::kFlatTop},
      {{"--spectrum", "--window", "rect", "--frames", "7", "--divider", "10"},
       27200,
       7,
       10,
       SpectrumWindow::kRectangular},
      {{"--spectrum", "--frames", "0", "--window", "hann"}, 27200, 0, 1, SpectrumWindow::kHann},
  };
  for (const Case& c : cases) {
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
    const app::LaunchPlan& plan = *outcome.plan;
    ASSERT_TRUE(plan.spectrum.has_value()) << name;
    EXPECT_TRUE(plan.Unattended());
    EXPECT_FALSE(plan.record || plan.capture || plan.measure);
    EXPECT_EQ(plan.baudRate, c.baudRate) << name;
    EXPECT_EQ(plan.spectrum->frames, c.frames) << name;
    EXPECT_EQ(plan.spectrum->divider, c.divider) << name;
    EXPECT_EQ(plan.spectrum->window, c.window) << name;
  }
}

TEST(CommandLine, BadRecordAndCaptureValuesAreRefusedWithStatus2) {
  const std::vector<std::pair<QStringList, QString>> cases = {
      {{"--record", "x", "--interval", "2s"},
       "Invalid --interval \"2s\": use 50s, 30s, 10s, 5s, 3s or 1s."},
      {{"--record", "x", "--interval", "1S"}, "Invalid --interval \"1S\""},
      {{"--record", "x", "--divider", "5"}, "Invalid --divider \"5\": use 1, 10 or 100."},
      {{"--record", "x", "--time-base", "7ms"},
       "Invalid --time-base \"7ms\": use 100ms, 50ms, 30ms, 10ms, 5ms or 3ms."},
      {{"--capture", "c", "--frames", "1", "--time-base", ""}, "Invalid --time-base \"\""},
      {{"--record", "x", "--count", "0"},
       "Invalid --count \"0\": give a whole number of rows from 1 to 2147483647."},
      {{"--record", "x", "--count", "-1"}, "Invalid --count \"-1\""},
      {{"--record", "x", "--count", "1.5"}, "Invalid --count \"1.5\""},
      {{"--record", "x", "--count", "2147483648"}, "Invalid --count \"2147483648\""},
      {{"--record", "x", "--duration", "0s"}, "Invalid --duration \"0s\": give a whole number"},
      {{"--record", "x", "--duration", "1w"}, "Invalid --duration \"1w\""},
      {{"--record", "x", "--duration", "99999999999d"}, "Invalid --duration \"99999999999d\""},
      {{"--record", "x", "--interval", "3s", "--duration", "2s"},
       "--duration 2s is shorter than the interval, 3 s."},
      {{"--record", "x", "--count", "5", "--duration", "9s"},
       "--count and --duration cannot be combined."},
      {{"--interval", "1s"}, "--interval needs --record."},
      {{"--count", "3"}, "--count needs --record."},
      {{"--capture", "c", "--frames", "2", "--divider", "10"},
       "--divider needs --record, --measure, --spectrum or --export-trace."},
      {{"--frames", "3"}, "--frames needs --capture, --measure or --spectrum."},
      {{"--time-base", "10ms"}, "--time-base needs --record, --capture, --measure, --spectrum or --export-trace."},
      {{"--format", "json"}, "--format needs --measure."},
      {{"--spectrum", "--format", "json"}, "--format needs --measure."},
      {{"--measure", "--window", "hann"}, "--window needs --spectrum."},
      {{"--spectrum", "--window", "hamming"},
       "Invalid --window \"hamming\": use hann, flattop or rect."},
      {{"--spectrum", "--frames", "x"}, "Invalid --frames \"x\": give a whole number of frames"},
      {{"--spectrum", "--divider", "3"}, "Invalid --divider \"3\": use 1, 10 or 100."},
      {{"--record", "x", "--capture", "y", "--frames", "1"},
       "--record, --capture, --measure, --spectrum and --export-trace cannot be combined."},
      {{"--measure", "--record", "x"},
       "--record, --capture, --measure, --spectrum and --export-trace cannot be combined."},
      {{"--measure", "--spectrum"},
       "--record, --capture, --measure, --spectrum and --export-trace cannot be combined."},
      {{"--record", "x", "--list-devices"},
       "--list-devices cannot be combined with --record, --capture, --measure, --spectrum or --export-trace."},
      {{"--spectrum", "--publish", "mqtt://h/t"}, "--publish needs --record or --measure."},
      {{"--measure", "--format", "xml"}, "Invalid --format \"xml\": use csv or json."},
      {{"--measure", "--frames", "-1"}, "Invalid --frames \"-1\": give a whole number of frames"},
      {{"--measure", "--divider", "2"}, "Invalid --divider \"2\": use 1, 10 or 100."},
      {{"--measure", "--interval", "1s"}, "--interval needs --record."},
      {{"--capture", "c.bin"}, "--capture needs --frames N."},
      {{"--capture", "c.bin", "--frames", "0"},
       "Invalid --frames \"0\": give a whole number from 1 to 8191"},
      {{"--capture", "c.bin", "--frames", "8192"}, "Invalid --frames \"8192\""},
      {{"--record", ""}, "--record needs a file name."},
      {{"--capture", "", "--frames", "1"}, "--capture needs a file name."},
      {{"--record", "x", "--record", "y"}, "--record may be given once."},
      {{"--record", "x", "--count", "1", "--count", "2"}, "--count may be given once."},
      {{"--record"}, "Missing value after '--record'."},
  };
  for (const auto& [arguments, message] : cases) ExpectRefused(arguments, message);
}

// Writing the capture that is played back would replace it: refused, also
// when the two names differ (a link).
TEST(CommandLine, TheFileWrittenMayNotBeTheCapturePlayed) {
  QTemporaryDir dir;
  const QString capture = dir.filePath("c.bin");
  QFile file(capture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(64, '\x24'));
  file.close();
  ASSERT_TRUE(QFile::link(capture, dir.filePath("link.bin")));
  const std::vector<std::pair<QStringList, QString>> refused = {
      {{"--record", capture, "--replay", capture}, "--record " + capture},
      {{"--capture", dir.filePath("link.bin"), "--frames", "1", "--replay", capture},
       "--capture " + dir.filePath("link.bin")},
  };
  for (const auto& [arguments, start] : refused) {
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + arguments);
    EXPECT_FALSE(outcome.plan.has_value());
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_TRUE(outcome.message.startsWith("tarvix: " + start +
                                           " would replace the capture that --replay plays."))
        << outcome.message.toStdString();
  }
  const auto other =
      app::ParseCommandLine({"tarvix", "--record", dir.filePath("rows.txt"), "--replay", capture});
  EXPECT_TRUE(other.plan.has_value()) << other.message.toStdString();
}

TEST(CommandLine, AnUnusableCaptureIsAClearErrorAtStart) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.bin");
  QFile(empty).open(QIODevice::WriteOnly);
  app::LaunchPlan plan;
  plan.source = InstrumentSource::kReplay;
  for (const QString& path : {empty, dir.filePath("missing.bin")}) {
    plan.replayPath = path;
    const auto error = app::InstallInstrument(plan);
    ASSERT_TRUE(error.has_value()) << path.toStdString();
    EXPECT_TRUE(error->contains(path)) << error->toStdString();
  }
  QFile capture(dir.filePath("capture.bin"));
  ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
  capture.write(QByteArray(64, '\x24'));
  capture.close();
  plan.replayPath = capture.fileName();
  EXPECT_FALSE(app::InstallInstrument(plan).has_value());
  ftd2xx::InstallDriver(nullptr);
}

// A capture file states the rate its frames were taken at: the runs
// without a window take it whatever --time-base says, and a --time-base
// that disagrees is named in a note. A plain stream states none.
TEST(CommandLine, AReplayedCaptureFileSetsTheRunsTimeBase) {
  QTemporaryDir dir;
  const QString slow = dir.filePath("slow.bin");
  QFile file(slow);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const auto header = device::EncodeCaptureHeader({4, 2720});
  file.write(reinterpret_cast<const char*>(header.data()), header.size());
  file.write(QByteArray(4, '\x24'));
  file.close();
  const QString plain = dir.filePath("plain.bin");
  QFile stream(plain);
  ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
  stream.write(QByteArray(64, '\x24'));
  stream.close();

  struct Case {
    QStringList arguments;
    std::int32_t baudRate;
    std::optional<std::int32_t> captured;
    QString note;  // empty: none
  };
  const std::vector<Case> cases = {
      {{"--measure", "--replay", slow}, 2720, 2720, ""},
      {{"--measure", "--replay", slow, "--time-base", "100ms"}, 2720, 2720, ""},
      {{"--measure", "--replay", slow, "--time-base", "10ms"},
       2720,
       2720,
       slow + " was captured at 100ms: --time-base 10ms is ignored."},
      {{"--capture", dir.filePath("again.bin"), "--frames", "1", "--replay", slow, "--time-base",
        "3ms"},
       2720,
       2720,
       slow + " was captured at 100ms: --time-base 3ms is ignored."},
      {{"--measure", "--replay", plain, "--time-base", "3ms"}, 90666, std::nullopt, ""},
      {{"--measure", "--replay", plain}, 27200, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::string name = c.arguments.join(' ').toStdString();
    auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    ASSERT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
    EXPECT_FALSE(app::InstallInstrument(*outcome.plan).has_value()) << name;
    EXPECT_EQ(outcome.plan->baudRate, c.baudRate) << name;
    EXPECT_EQ(outcome.plan->capturedBaudRate, c.captured) << name;
    EXPECT_EQ(app::IgnoredTimeBaseNote(*outcome.plan).value_or(""), c.note) << name;
  }
  ftd2xx::InstallDriver(nullptr);
  EXPECT_EQ(app::TimeBaseCaption(9065), "30ms");
  EXPECT_EQ(app::TimeBaseCaption(12345), "12345 baud");
}

}  // namespace

namespace {

// The environment's password for the broker, set for one test and restored.
class PasswordVariable {
 public:
  explicit PasswordVariable(const QByteArray& value)
      : kept_(qgetenv(app::kPasswordVariable)),
        wasSet_(qEnvironmentVariableIsSet(app::kPasswordVariable)) {
    qputenv(app::kPasswordVariable, value);
  }
  ~PasswordVariable() {
    if (wasSet_) {
      qputenv(app::kPasswordVariable, kept_);
    } else {
      qunsetenv(app::kPasswordVariable);
    }
  }

 private:
  QByteArray kept_;
  bool wasSet_;
};

TEST(CommandLine, PublishTakesTheBrokerAndThePasswordFromAFileOrTheEnvironment) {
  QTemporaryDir dir;
  QFile file(dir.filePath("password"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("from file\n");
  file.close();
  struct Case {
    QStringList arguments;
    publish::BrokerAddress address;
    std::optional<std::string> password;
  };
  const std::vector<Case> cases = {
      {{"--record", "x", "--publish", "mqtt://127.0.0.1/lab/rail"},
       {false, "", "127.0.0.1", 1883, "lab/rail"},
       std::nullopt},
      {{"--measure", "--publish", "mqtts://bench1@broker:8884/m"},
       {true, "bench1", "broker", 8884, "m"},
       "from environment"},
      {{"--record", "x", "--publish", "mqtt://bench1@broker/r", "--mqtt-password-file",
        file.fileName()},
       {false, "bench1", "broker", 1883, "r"},
       "from file"},
  };
  for (const Case& c : cases) {
    const PasswordVariable variable("from environment");
    const auto outcome = app::ParseCommandLine(QStringList{"tarvix"} + c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(outcome.plan.has_value()) << name << ": " << outcome.message.toStdString();
    ASSERT_TRUE(outcome.plan->publish.has_value()) << name;
    EXPECT_EQ(outcome.plan->publish->address, c.address) << name;
    const auto& password = outcome.plan->publish->password;
    EXPECT_EQ(password ? std::optional<std::string>(password->View()) : std::nullopt, c.password)
        << name;
    // Once read, used or not, the variable is gone from the environment.
    EXPECT_FALSE(qEnvironmentVariableIsSet(app::kPasswordVariable)) << name;
  }
  EXPECT_FALSE(app::ParseCommandLine({"tarvix", "--record", "x"}).plan->publish.has_value());
}

TEST(CommandLine, BadPublishValuesAreRefusedWithStatus2) {
  QTemporaryDir dir;
  QFile(dir.filePath("empty")).open(QIODevice::WriteOnly);
  const QString missing = dir.filePath("missing");
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const std::vector<std::pair<QStringList, QString>> cases = {
      {{"--publish", "mqtt://h/t"}, "--publish needs --record or --measure."},
      {{"--capture", "c", "--frames", "1", "--publish", "mqtt://h/t"},
       "--publish needs --record or --measure."},
      {{"--record", "x", "--mqtt-password-file", missing}, "--mqtt-password-file needs --publish."},
      {{"--record", "x", "--publish", "mqtt://h"},
       "Invalid --publish URL: it names no topic: end it with /TOPIC."},
      {{"--measure", "--publish", "mqtt://h/a/#"},
       "Invalid --publish URL: the topic \"a/#\" holds"},
      {{"--record", "x", "--publish", "mqtt://bench1:pass123@h/t"},
       "Invalid --publish URL: it holds a password; give the password in TARVIX_MQTT_PASSWORD or "
       "a --mqtt-password-file instead."},
      {{"--record", "x", "--publish", "mqtt://h/t", "--mqtt-password-file", missing},
       "--mqtt-password-file needs a user in the --publish URL, as in mqtt://USER@HOST/TOPIC."},
      {{"--record", "x", "--publish", "mqtt://u@h/t", "--mqtt-password-file", missing},
       "Cannot read the --mqtt-password-file " + missing + ": No such file or directory."},
      {{"--record", "x", "--publish", "mqtt://u@h/t", "--mqtt-password-file",
        dir.filePath("empty")},
       "Cannot read the --mqtt-password-file " + dir.filePath("empty") + ": it is empty."},
      {{"--record", "x", "--publish", "mqtt://h/t", "--publish", "mqtt://h/u"},
       "--publish may be given once."},
      // Bytes that are not UTF-8 reach the parser as U+FFFD, and are refused.
      {{"--record", "x", "--publish", QString::fromUtf8("mqtt://h/lab/\xff\xfe")},
       "Invalid --publish URL: it holds bytes that are not UTF-8 text."},
      {{"--record", "x", "--publish", "mqtt://" + QString(131000, 'h') + "/t"},
       "Invalid --publish URL: the host is longer than the 253 characters a host name may have."},
      // Neither waits for a writer nor reads a device.
      {{"--record", "x", "--publish", "mqtt://u@h/t", "--mqtt-password-file", fifo},
       "Cannot read the --mqtt-password-file " + fifo + ": it is not a regular file."},
      {{"--record", "x", "--publish", "mqtt://u@h/t", "--mqtt-password-file", "/dev/zero"},
       "Cannot read the --mqtt-password-file /dev/zero: it is not a regular file."},
  };
  for (const auto& [arguments, message] : cases) {
    const auto outcome = ExpectRefused(arguments, message);
    EXPECT_FALSE(outcome.message.contains("pass123")) << "the password is never repeated";
    EXPECT_LT(outcome.message.size(), 400) << "nothing long is repeated";
  }
}

TEST(CommandLine, ListDevicesTakesTheChosenSource) {
  const auto hardware = app::ParseCommandLine({"tarvix", "--list-devices"});
  ASSERT_TRUE(hardware.plan.has_value());
  EXPECT_TRUE(hardware.plan->listDevices);
  EXPECT_EQ(hardware.plan->source, InstrumentSource::kHardware);
  const auto simulated = app::ParseCommandLine({"tarvix", "--list-devices", "--simulate"});
  ASSERT_TRUE(simulated.plan.has_value());
  EXPECT_TRUE(simulated.plan->listDevices);
  EXPECT_EQ(simulated.plan->source, InstrumentSource::kSimulator);
  EXPECT_FALSE(app::ParseCommandLine({"tarvix"}).plan->listDevices);
}

TEST(CommandLine, HelpStatesTheReplayLimitAndItsMemory) {
  const auto help = app::ParseCommandLine({"tarvix", "--help"});
  EXPECT_TRUE(help.message.simplified().contains("at most 256 MiB, taking as much memory"))
      << help.message.toStdString();
  EXPECT_TRUE(help.message.contains("--list-devices"));
  for (const char* option : {"--record", "--interval", "--divider", "--count", "--duration",
                             "--capture", "--frames", "--time-base", "--measure", "--format",
                             "--publish", "--mqtt-password-file", "TARVIX_MQTT_PASSWORD"}) {
    EXPECT_TRUE(help.message.contains(option)) << option;
  }
}

TEST(DisplayCheck, AWindowNeedsADisplayUnlessThePlatformDrawsWithoutOne) {
  struct Case {
    QString platform, display, wayland;
    bool missing;
  };
  const std::vector<Case> cases = {
      {"", "", "", true},
      {"xcb", "", "", true},
      {"", ":0", "", false},
      {"", "", "wayland-0", false},
      {"offscreen", "", "", false},
      {"minimal", "", "", false},
      {"vnc:size=800x600", "", "", false},
  };
  for (const Case& c : cases) {
    const auto missing = app::MissingDisplay(c.platform, c.display, c.wayland);
    EXPECT_EQ(missing.has_value(), c.missing) << c.platform.toStdString();
    if (missing) {
      EXPECT_TRUE(missing->contains("DISPLAY") && missing->contains("WAYLAND_DISPLAY"));
      EXPECT_FALSE(missing->contains('\n')) << "one line";
    }
  }
}

}  // namespace

namespace {

// --open and data files named: the viewer alone; --plot: its picture.
TEST(CommandLine, TheRecordingViewerTakesDataFilesAndPlotsThem) {
  QTemporaryDir folder;
  const QString data = folder.filePath("data.txt");
  const QString other = folder.filePath("notes.txt");
  {
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DATE: 16 Dec 2026 08:00:12\r\nTIME STEP: 1 = 1 s\r\n");
    QFile text(other);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("shopping list\n");
  }
  const QString pictureNamed = folder.filePath("named.png");
  ASSERT_TRUE(QFile::copy(data, pictureNamed));
  const auto opened = app::ParseCommandLine({"tarvix", data, "--open", other});
  ASSERT_TRUE(opened.plan.has_value()) << opened.message.toStdString();
  EXPECT_EQ(opened.plan->openPaths, QStringList({other, data}));
  EXPECT_FALSE(opened.plan->plot.has_value());

  const auto plotted = app::ParseCommandLine(
      {"tarvix", "--plot", data, "--output", folder.filePath("x.SVG"), "--size", "800x450"});
  ASSERT_TRUE(plotted.plan.has_value()) << plotted.message.toStdString();
  ASSERT_TRUE(plotted.plan->plot.has_value());
  EXPECT_EQ(plotted.plan->plot->path, data);
  EXPECT_TRUE(plotted.plan->plot->svg);
  EXPECT_EQ(plotted.plan->plot->width, 800);
  EXPECT_EQ(plotted.plan->plot->height, 450);
  const auto defaults = app::ParseCommandLine({"tarvix", "--plot", data, "--output", "x.png"});
  ASSERT_TRUE(defaults.plan.has_value());
  EXPECT_FALSE(defaults.plan->plot->svg);
  EXPECT_EQ(defaults.plan->plot->width, 1200);
  EXPECT_EQ(defaults.plan->plot->height, 600);

  const std::vector<std::pair<QStringList, QString>> refused = {
      {{other}, "Unexpected argument: " + other + " (not a Tarvix data file"},
      {{folder.filePath("missing.txt")},
       "Unexpected argument: " + folder.filePath("missing.txt") + " (no such file)"},
      {{"--plot", data}, "--plot needs --output"},
      {{"--output", "x.png"}, "--output needs --plot."},
      {{"--size", "800x450"}, "--size needs --plot."},
      {{"--plot", data, "--output", "x.jpg"}, "Invalid --output \"x.jpg\""},
      {{"--plot", data, "--output", "x.png", "--size", "8x4"}, "Invalid --size \"8x4\""},
      {{"--plot", data, "--output", "x.png", "--size", "800"}, "Invalid --size \"800\""},
      {{"--plot", data, "--output", data}, "Invalid --output"},
      {{"--plot", pictureNamed, "--output", pictureNamed},
       "--output " + pictureNamed + " would replace the data file"},
      {{"--plot", data, "--output", "x.png", "--open", data}, "--plot cannot be combined"},
      {{"--open", data, "--simulate"}, "--open reads a data file and drives no instrument"},
      {{"--open", data, "--record", "r.txt"}, "--open cannot be combined"},
      {{"--plot", data, "--output", "a.png", "--plot", data}, "--plot may be given once."},
  };
  for (const auto& [arguments, message] : refused) ExpectRefused(arguments, message);
}

}  // namespace
