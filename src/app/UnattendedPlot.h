#pragma once
// --plot FILE --output PICTURE: the recording viewer's picture of a whole
// data file, with its caption, written as PNG or SVG without a window.

#include "app/CommandLine.h"

namespace app {

// Draws on Qt's offscreen platform whatever the environment holds, so that
// no display is needed and the picture is the same with one or without.
// What was left out of the file goes to stderr. Returns the exit status: 0
// when the picture was written, 1 when the file cannot be read or the
// picture cannot be written (the reason on stderr).
int RunPlot(const PlotPlan& plan, int argc, char** argv);

}  // namespace app
