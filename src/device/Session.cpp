#include "device/Session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <utility>

namespace device {

namespace {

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

std::uint32_t ReadChunkBytes(std::int32_t baudRate) {
  // Before any rate has been applied the chip runs at its power-up rate.
  constexpr std::int32_t kPowerUpBaudRate = 9600;
  const std::int64_t bytesPerSecond =
      static_cast<std::int64_t>(baudRate > 0 ? baudRate : kPowerUpBaudRate) *
      ftd2xx::kBitBangBytesPerBaud;
  return static_cast<std::uint32_t>(
      std::max<std::int64_t>(bytesPerSecond * kReadChunkMilliseconds / 1000, 1));
}

Session::Session(ErrorSink errorSink)
    : errorSink_(std::move(errorSink)),
      inBuffer_(std::make_unique<std::uint8_t[]>(kInBufferSize)),
      outBuffer_(std::make_unique<std::uint8_t[]>(kOutBufferSize)) {}

void Session::ReportDeviceError(std::string_view label, FT_STATUS status) {
  if (!errorReportEnabled_ || status == FT_OK) return;
  const std::string message = DeviceErrorMessage(label, status);
  if (errorSink_) {
    errorSink_(status, message);
  } else {
    std::cerr << "Error: " << message << '\n';
  }
}

FT_STATUS Session::Reported(std::string_view label, FT_STATUS status) {
  ReportDeviceError(label, status);
  return status;
}

FT_STATUS Session::GetFTDeviceCount() {
  return Reported("GetFTDeviceCount", FT_ListDevices(&deviceCount_, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS Session::OpenDeviceByDescription(std::string_view description) {
  deviceDescription_[0] = '\0';
  const std::size_t length = std::min(description.size(), kDescriptionCapacity - 1);
  if (length > 0) {
    std::memcpy(deviceDescription_, description.data(), length);
    deviceDescription_[length] = '\0';
  }
  return FT_OpenEx(deviceDescription_, FT_OPEN_BY_DESCRIPTION, &deviceHandle_);
}

FT_STATUS Session::CloseDevice() {
  return Reported("FT_Close", FT_Close(deviceHandle_));
}

FT_STATUS Session::PurgeDeviceIn() {
  return Reported("FT_Purge RX", FT_Purge(deviceHandle_, FT_PURGE_RX));
}

FT_STATUS Session::PurgeDeviceOut() {
  return Reported("FT_Purge TX", FT_Purge(deviceHandle_, FT_PURGE_TX));
}

FT_STATUS Session::SetDeviceBaudRate() {
  return Reported("FT_SetBaudRate",
                  FT_SetBaudRate(deviceHandle_, static_cast<std::uint32_t>(baudRate_)));
}

void Session::SetTimeBase(std::int32_t rate) {
  baudRate_ = rate;
  SetDeviceBaudRate();
  // A replayed capture keeps the rate its pin states were taken at, so that
  // its frames carry their true time base.
  if (const auto fixed = ftd2xx::FixedBaudRate(deviceHandle_)) {
    baudRate_ = static_cast<std::int32_t>(*fixed);
  }
}

// A count outside the buffer is refused before the driver could overrun it.
std::uint32_t Session::WriteDeviceBuffer(std::int32_t count) {
  std::uint32_t written = 0;
  if (count < 0 || static_cast<std::size_t>(count) > kOutBufferSize) {
    lastIoStatus_ = FT_INVALID_PARAMETER;
  } else {
    lastIoStatus_ =
        FT_Write(deviceHandle_, outBuffer_.get(), static_cast<std::uint32_t>(count), &written);
  }
  ReportDeviceError("FT_Write", lastIoStatus_);
  return written;
}

std::uint32_t Session::ReadDeviceBuffer(std::int32_t count, const AbandonCheck& abandoned) {
  std::uint32_t received = 0;
  if (count < 0 || static_cast<std::size_t>(count) > kInBufferSize) {
    lastIoStatus_ = FT_INVALID_PARAMETER;
  } else {
    const auto wanted = static_cast<std::uint32_t>(count);
    const std::uint32_t chunk = ReadChunkBytes(baudRate_);
    lastIoStatus_ = FT_OK;
    while (received < wanted && !(abandoned && abandoned())) {
      const std::uint32_t asked = std::min(chunk, wanted - received);
      std::uint32_t got = 0;
      lastIoStatus_ = FT_Read(deviceHandle_, inBuffer_.get() + received, asked, &got);
      received += std::min(got, asked);
      if (lastIoStatus_ != FT_OK || got < asked) break;
    }
  }
  ReportDeviceError("FT_Read", lastIoStatus_);
  return received;
}

FT_STATUS Session::ListDevices(std::vector<ftd2xx::DeviceInfo>& devices) {
  return ftd2xx::ListDeviceInfo(devices);
}

FT_STATUS Session::SetDeviceLatencyTimer(std::uint8_t milliseconds) {
  return FT_SetLatencyTimer(deviceHandle_, milliseconds);
}

FT_STATUS Session::SetDeviceBitMode(std::uint8_t mask, std::uint8_t mode) {
  return FT_SetBitMode(deviceHandle_, mask, mode);
}

}  // namespace device
