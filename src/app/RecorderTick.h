#pragma once
// How a recorder tick's request for a frame numbers the data file's rows, the
// same in the window and without one.

#include "app/InstrumentLink.h"
#include "recorder/Recorder.h"

namespace app {

// A tick that asked for a frame reserves the next row number for it; a tick
// that found the last frame still in flight (a stalled chip) uses its number
// up with no row, so that N x the interval stays the time since the start. A
// tick with no instrument, or with the power off, counts nothing.
inline void NumberRecorderTick(FrameRequest request, recorder::Recorder& recorder) {
  if (request == FrameRequest::kAsked) recorder.ReserveRow();
  if (request == FrameRequest::kBusy) recorder.CountRecord();
}

// A recorder tick's frame has been answered. A row written took its number
// with it; a frame that never came (the instrument lost during the transfer)
// gives its number back, so the rows after an unplug go on without a gap.
inline void RecorderFrameAnswered(recorder::Recorder& recorder) {
  recorder.GiveBackReservedRow();
}

}  // namespace app
