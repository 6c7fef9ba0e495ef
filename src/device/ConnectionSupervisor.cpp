#include "device/ConnectionSupervisor.h"

#include <vector>

#include "device/NoInstrumentReason.h"

namespace device {

ConnectionCheck ConnectionSupervisor::Check(std::string_view description) {
  session_.GetFTDeviceCount();
  if (session_.DeviceCount() == 0) {
    DisconnectDevice();
    return {ConnectionEvent::kNotConnected, NoInstrumentReason({}, description)};
  }
  if (!connected_) return ConnectDevice(description);
  return {};
}

ConnectionCheck ConnectionSupervisor::ConnectDevice(std::string_view description) {
  session_.DisableErrorReports();
  session_.GetFTDeviceCount();
  if (session_.DeviceCount() != 0 && session_.OpenDeviceByDescription(description) == FT_OK) {
    ConfigureDevice();
    connected_ = true;
    return {ConnectionEvent::kConnected, {}};
  }
  connected_ = false;
  // The open used at most the description's first 49 characters.
  std::vector<ftd2xx::DeviceInfo> attached;
  session_.ListDevices(attached);
  return {ConnectionEvent::kNotConnected,
          NoInstrumentReason(attached, description.substr(0, kDescriptionCapacity - 1))};
}

void ConnectionSupervisor::DisconnectDevice() {
  connected_ = false;
  session_.DisableErrorReports();
  session_.CloseDevice();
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
