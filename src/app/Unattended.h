#pragma once
// The runs without a window or display: --record, --capture, --measure and
// --spectrum.

#include "app/CommandLine.h"

namespace app {

// Runs `plan`'s --record, --capture, --measure or --spectrum on a
// QCoreApplication, with the driver backend already installed; returns the
// exit status: 0 when done or ended by SIGINT, SIGTERM or SIGHUP with the
// file complete, 1 when the file could not be made or written.
int RunUnattended(const LaunchPlan& plan, int argc, char** argv);

}  // namespace app
