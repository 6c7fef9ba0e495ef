#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/DisplayCheck.h"
#include "device/Ftd2xx.h"

namespace {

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
      {{"--version"}, 0, {}, "tarvix 1.0.0"},
      {{"--signal", "saw"}, 2, {}, "tarvix: Invalid --signal: "},
      {{"--signal", "sine:0"}, 2, {}, "tarvix: Invalid --signal: "},
      {{"--simulate", "--replay", "x"}, 2, {}, "tarvix: --replay cannot be combined"},
      {{"--replay"}, 2, {}, "tarvix: Missing value after '--replay'."},
      {{"--bogus"}, 2, {}, "tarvix: Unknown option 'bogus'."},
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

}  // namespace

namespace {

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
