#pragma once
// A device session on the unpaced simulated instrument, opened and configured
// the way the program configures the instrument, with the clock pattern in
// its write buffer. The simulator is the installed driver while it lives.

#include <cstdint>

#include "acquisition/AdcFrames.h"
#include "device/ConnectionSupervisor.h"
#include "device/Session.h"
#include "device/SimulatedInstrument.h"

class SimulatedSession {
 public:
  explicit SimulatedSession(std::int32_t baudRate = device::kConfiguredBaudRate) {
    ftd2xx::SimulatorOptions options;
    options.paced = false;
    ftd2xx::InstallDriver(ftd2xx::MakeSimulatedInstrument(options));
    acquisition::FillClockPattern(session.OutBuffer());
    session.OpenDeviceByDescription(ftd2xx::kInstrumentDescription);
    session.SetDeviceBitMode(device::kBitBangMask, device::kBitBangMode);
    session.SetTimeBase(baudRate);
  }
  ~SimulatedSession() {
    session.CloseDevice();
    ftd2xx::InstallDriver(nullptr);
  }
  SimulatedSession(const SimulatedSession&) = delete;
  SimulatedSession& operator=(const SimulatedSession&) = delete;

  device::Session session;
};
