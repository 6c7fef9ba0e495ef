#include "device/ConnectionSupervisor.h"

#include "acquisition/InstrumentState.h"
#include "device/D2XXUnit.h"

namespace connection {

bool Connected = false;

void Timer2Timer(const SupervisorLinks& links) {
  d2xx::GetFTDeviceCount();
  if (d2xx::DeviceCount == 0) {
    DisconnectDevice(links);
  } else if (!Connected) {
    ConnectDevice(links);
  }
}

void ConnectDevice(const SupervisorLinks& links) {
  d2xx::ErrorReportEnabled = false;
  d2xx::GetFTDeviceCount();
  if (d2xx::DeviceCount != 0 && d2xx::OpenDeviceByDescription(links.deviceDescription()) == FT_OK) {
    ConfigureDevice(links);
    Connected = true;
    links.showConnection(true);
    return;
  }
  Connected = false;
  links.showConnection(false);
}

void DisconnectDevice(const SupervisorLinks& links) {
  Connected = false;
  d2xx::ErrorReportEnabled = false;
  d2xx::CloseDevice();
  links.showConnection(false);
}

// The statuses are not examined: an opened device counts as connected
// whatever its configuration calls returned.
void ConfigureDevice(const SupervisorLinks& links) {
  d2xx::SetDeviceLatencyTimer(kLatencyTimerMs);
  d2xx::SetDeviceBitMode(0x00, 0);
  d2xx::SetDeviceBitMode(kBitBangMask, kBitBangMode);
  d2xx::SetTimeBase(kConfiguredBaudRate);
  acquisition::VoltageMultiplier = 1;
  acquisition::Busy = false;
  links.enterScopeMode();
}

}  // namespace connection
