#pragma once
// Device access: the only code that speaks to the D2XX driver. It holds the
// handle of the open device, the one read and one write buffer through which
// all sample traffic passes, and the switch that decides whether driver
// failures are shown. Each operation returns the driver's status (the
// transfers return the number of bytes moved).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "device/Ftd2xx.h"

namespace d2xx {

inline constexpr std::size_t kInBufferSize = 1048576;
inline constexpr std::size_t kOutBufferSize = 32768;
inline constexpr std::size_t kDescriptionCapacity = 50;  // 49 characters and a zero

extern FT_HANDLE DeviceHandle;
extern std::uint32_t DeviceCount;
extern char DeviceDescription[kDescriptionCapacity];
extern std::int32_t BaudRate;
extern FT_STATUS LastIoStatus;
extern bool ErrorReportEnabled;
extern std::uint8_t InBuffer[kInBufferSize];
extern std::uint8_t OutBuffer[kOutBufferSize];

FT_STATUS GetFTDeviceCount();
FT_STATUS OpenDeviceByDescription(std::string_view description);
FT_STATUS CloseDevice();
FT_STATUS PurgeDeviceIn();
FT_STATUS PurgeDeviceOut();
FT_STATUS SetDeviceBaudRate();
void SetTimeBase(std::int32_t rate);
std::uint32_t WriteDeviceBuffer(std::int32_t count);
std::uint32_t ReadDeviceBuffer(std::int32_t count);
FT_STATUS SetDeviceLatencyTimer(std::uint8_t milliseconds);
FT_STATUS SetDeviceBitMode(std::uint8_t mask, std::uint8_t mode);

// Shows "<label><status text>" in the error box while ErrorReportEnabled is set
// and the status is not 0.
void ReportDeviceError(std::string_view label, FT_STATUS status);

// The message ReportDeviceError shows for a failing status.
std::string DeviceErrorMessage(std::string_view label, FT_STATUS status);

// The error box is the application's to show; without a hook the message goes
// to stderr. The hook returns once the user has closed the box.
using ErrorBoxHook = std::function<void(const std::string& message)>;
void SetErrorBoxHook(ErrorBoxHook hook);

}  // namespace d2xx
