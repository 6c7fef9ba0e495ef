#pragma once
// The command line: which instrument to drive (real hardware, the simulator
// or a replayed capture), --list-devices, --help and --version.

#include <QString>
#include <QStringList>
#include <optional>

#include "device/SimulatedInstrument.h"

namespace app {

enum class InstrumentSource { kHardware, kSimulator, kReplay };

struct LaunchPlan {
  InstrumentSource source = InstrumentSource::kHardware;
  ftd2xx::SignalOptions signal;
  QString replayPath;
  // Print the attached devices of the chosen source and exit, with no window.
  bool listDevices = false;
};

// Either a plan to start with, or an exit before any window opens: status 0
// with the help or version text for stdout, status 2 with an error for stderr.
struct CommandLineOutcome {
  std::optional<LaunchPlan> plan;
  int exitStatus = 0;
  QString message;
};

CommandLineOutcome ParseCommandLine(const QStringList& arguments);

// Installs the driver backend of the plan. Returns an error text when its
// source cannot be used (an unreadable capture).
std::optional<QString> InstallInstrument(const LaunchPlan& plan);

// --list-devices: prints the installed backend's devices to stdout; returns
// the exit status (1 with a message on stderr when they cannot be listed).
int ListDevices();

}  // namespace app
