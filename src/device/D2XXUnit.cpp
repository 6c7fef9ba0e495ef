#include "device/D2XXUnit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <utility>

namespace d2xx {

FT_HANDLE DeviceHandle = nullptr;
std::uint32_t DeviceCount = 0;
char DeviceDescription[kDescriptionCapacity] = {};
std::int32_t BaudRate = 0;
FT_STATUS LastIoStatus = FT_OK;
bool ErrorReportEnabled = true;
std::uint8_t InBuffer[kInBufferSize] = {};
std::uint8_t OutBuffer[kOutBufferSize] = {};

namespace {

ErrorBoxHook g_errorBox;

// Texts appended to an operation's label, indexed by status 1 to 17.
constexpr std::array<const char*, 18> kStatusTexts = {
    "",
    " - Invalid Handle...",
    " - Device Not Found....",
    " - Device Not Opened...",
    " - General IO Error...",
    " - Insufficient Resources...",
    " - Invalid Parameter ...",
    " - Invalid baud rate ...",
    " Device not opened for erase  ...",
    " Device not opened for write ...",
    " - Failed to write ...",
    " - EEPROM read Failed ...",
    " - EEPROM write failed ...",
    " - EEPROM erase failed ...",
    " - EEPROM not present ...",
    " - EEPROM not programmed ...",
    " - invalid Arguments ...",
    " - other error  ...",
};

FT_STATUS Reported(std::string_view label, FT_STATUS status) {
  ReportDeviceError(label, status);
  return status;
}

}  // namespace

std::string DeviceErrorMessage(std::string_view label, FT_STATUS status) {
  std::string message(label);
  if (status < kStatusTexts.size()) {
    message += kStatusTexts[status];
  } else {
    message += " - unknown driver status " + std::to_string(status) + " ...";
  }
  return message;
}

void SetErrorBoxHook(ErrorBoxHook hook) {
  g_errorBox = std::move(hook);
}

void ReportDeviceError(std::string_view label, FT_STATUS status) {
  if (!ErrorReportEnabled || status == FT_OK) return;
  const std::string message = DeviceErrorMessage(label, status);
  if (g_errorBox) {
    g_errorBox(message);
  } else {
    std::cerr << "Error: " << message << '\n';
  }
}

FT_STATUS GetFTDeviceCount() {
  return Reported("GetFTDeviceCount", FT_ListDevices(&DeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS OpenDeviceByDescription(std::string_view description) {
  DeviceDescription[0] = '\0';
  const std::size_t length = std::min(description.size(), kDescriptionCapacity - 1);
  if (length > 0) {
    std::memcpy(DeviceDescription, description.data(), length);
    DeviceDescription[length] = '\0';
  }
  return FT_OpenEx(DeviceDescription, FT_OPEN_BY_DESCRIPTION, &DeviceHandle);
}

FT_STATUS CloseDevice() {
  return Reported("FT_Close", FT_Close(DeviceHandle));
}

FT_STATUS PurgeDeviceIn() {
  return Reported("FT_Purge RX", FT_Purge(DeviceHandle, FT_PURGE_RX));
}

FT_STATUS PurgeDeviceOut() {
  return Reported("FT_Purge TX", FT_Purge(DeviceHandle, FT_PURGE_TX));
}

FT_STATUS SetDeviceBaudRate() {
  return Reported("FT_SetBaudRate",
                  FT_SetBaudRate(DeviceHandle, static_cast<std::uint32_t>(BaudRate)));
}

void SetTimeBase(std::int32_t rate) {
  BaudRate = rate;
  SetDeviceBaudRate();
}

// A count outside the buffer is refused before the driver could overrun it.
std::uint32_t WriteDeviceBuffer(std::int32_t count) {
  std::uint32_t written = 0;
  if (count < 0 || static_cast<std::size_t>(count) > kOutBufferSize) {
    LastIoStatus = FT_INVALID_PARAMETER;
  } else {
    LastIoStatus = FT_Write(DeviceHandle, OutBuffer, static_cast<std::uint32_t>(count), &written);
  }
  ReportDeviceError("FT_Write", LastIoStatus);
  return written;
}

std::uint32_t ReadDeviceBuffer(std::int32_t count) {
  std::uint32_t received = 0;
  if (count < 0 || static_cast<std::size_t>(count) > kInBufferSize) {
    LastIoStatus = FT_INVALID_PARAMETER;
  } else {
    LastIoStatus = FT_Read(DeviceHandle, InBuffer, static_cast<std::uint32_t>(count), &received);
  }
  ReportDeviceError("FT_Read", LastIoStatus);
  return received;
}

FT_STATUS SetDeviceLatencyTimer(std::uint8_t milliseconds) {
  return FT_SetLatencyTimer(DeviceHandle, milliseconds);
}

FT_STATUS SetDeviceBitMode(std::uint8_t mask, std::uint8_t mode) {
  return FT_SetBitMode(DeviceHandle, mask, mode);
}

}  // namespace d2xx
