#pragma once
// A device session on the unpaced simulated instrument, opened and configured
// the way the program configures the instrument, with the clock pattern in
// its write buffer, for tests and benchmarks. The simulator is the installed
// driver while it lives.

#include <cstdint>
#include <memory>

#include "acquisition/AdcFrames.h"
#include "device/ConnectionSupervisor.h"
#include "device/Session.h"
#include "device/SimulatedInstrument.h"

class SimulatedSession {
 public:
  // At `baudRate`, with the simulator's signal and noise from `options`
  // (always unpaced: the device runs on its virtual clock).
  explicit SimulatedSession(std::int32_t baudRate = device::kConfiguredBaudRate,
                            ftd2xx::SimulatorOptions options = {}) {
    options.paced = false;
    auto owned = std::make_unique<ftd2xx::SimulatedInstrument>(options);
    instrument = owned.get();
    ftd2xx::InstallDriver(std::move(owned));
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
  ftd2xx::SimulatedInstrument* instrument = nullptr;  // the installed driver
};
