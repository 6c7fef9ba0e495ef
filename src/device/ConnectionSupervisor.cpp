#include "device/ConnectionSupervisor.h"

namespace device {

ConnectionEvent ConnectionSupervisor::Timer2Timer(std::string_view description) {
  session_.GetFTDeviceCount();
  if (session_.DeviceCount() == 0) return DisconnectDevice();
  if (!connected_) return ConnectDevice(description);
  return ConnectionEvent::kNone;
}

ConnectionEvent ConnectionSupervisor::ConnectDevice(std::string_view description) {
  session_.DisableErrorReports();
  session_.GetFTDeviceCount();
  if (session_.DeviceCount() != 0 && session_.OpenDeviceByDescription(description) == FT_OK) {
    ConfigureDevice();
    connected_ = true;
    return ConnectionEvent::kConnected;
  }
  connected_ = false;
  return ConnectionEvent::kNotConnected;
}

ConnectionEvent ConnectionSupervisor::DisconnectDevice() {
  connected_ = false;
  session_.DisableErrorReports();
  session_.CloseDevice();
  return ConnectionEvent::kNotConnected;
}

// The statuses are not examined: an opened device counts as connected
// whatever its configuration calls returned.
void ConnectionSupervisor::ConfigureDevice() {
  session_.SetDeviceLatencyTimer(kLatencyTimerMs);
  session_.SetDeviceBitMode(0x00, 0);
  session_.SetDeviceBitMode(kBitBangMask, kBitBangMode);
  session_.SetTimeBase(kConfiguredBaudRate);
}

}  // namespace device
