#pragma once
// Device access: the only code that speaks to the D2XX driver. A session holds
// the handle of the open device, the one read and one write buffer through
// which all sample traffic passes, the baud rate last applied, the number of
// devices last counted and the switch that decides whether driver failures
// are reported. Each operation returns the driver's status (the transfers
// return the number of bytes moved). A session is used from one thread only,
// the acquisition thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/Ftd2xx.h"

namespace device {

inline constexpr std::size_t kInBufferSize = 1048576;
inline constexpr std::size_t kOutBufferSize = 32768;
inline constexpr std::size_t kDescriptionCapacity = 50;  // 49 characters and a zero

// A read is taken in chunks of at most this much of the chip's time, so that
// it can be abandoned between them.
inline constexpr int kReadChunkMilliseconds = 50;

// The message reported for a failing status: the label followed by the status
// text ("FT_Write - General IO Error...").
std::string DeviceErrorMessage(std::string_view label, FT_STATUS status);

// How many bytes the chip moves in kReadChunkMilliseconds at `baudRate` in
// bit-bang mode (at its power-up rate of 9600 baud while no rate is set);
// at least 1.
std::uint32_t ReadChunkBytes(std::int32_t baudRate);

class Session {
 public:
  // Receives each failure the session reports. It must not wait for the user:
  // the session goes on as soon as it returns.
  using ErrorSink = std::function<void(FT_STATUS status, const std::string& message)>;
  // Asked between the chunks of a read; true abandons the rest of the read.
  using AbandonCheck = std::function<bool()>;

  // Without a sink, reported failures go to stderr.
  explicit Session(ErrorSink errorSink = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FT_STATUS GetFTDeviceCount();
  FT_STATUS OpenDeviceByDescription(std::string_view description);
  FT_STATUS CloseDevice();
  FT_STATUS PurgeDeviceIn();
  FT_STATUS PurgeDeviceOut();
  FT_STATUS SetDeviceBaudRate();
  // Stores `rate` as BaudRate and applies it; a device with a fixed rate (a
  // replayed capture) leaves BaudRate at its own.
  void SetTimeBase(std::int32_t rate);
  // Sends the first `count` bytes of the write buffer.
  std::uint32_t WriteDeviceBuffer(std::int32_t count);
  // Reads `count` bytes into the read buffer, in chunks of at most
  // kReadChunkMilliseconds of data. It stops early when `abandoned` says so,
  // when a chunk fails, or when a chunk comes back short (the device stopped
  // delivering); the status of the last chunk is the read's status.
  std::uint32_t ReadDeviceBuffer(std::int32_t count, const AbandonCheck& abandoned = {});
  // The attached devices, described; a failure is returned, never reported.
  FT_STATUS ListDevices(std::vector<ftd2xx::DeviceInfo>& devices);
  FT_STATUS SetDeviceLatencyTimer(std::uint8_t milliseconds);
  FT_STATUS SetDeviceBitMode(std::uint8_t mask, std::uint8_t mode);

  // Hands "<label><status text>" to the error sink while reports are enabled
  // and the status is not 0.
  void ReportDeviceError(std::string_view label, FT_STATUS status);

  std::uint32_t DeviceCount() const { return deviceCount_; }
  std::int32_t BaudRate() const { return baudRate_; }
  FT_STATUS LastIoStatus() const { return lastIoStatus_; }
  const char* DeviceDescription() const { return deviceDescription_; }
  bool ErrorReportEnabled() const { return errorReportEnabled_; }
  // Reports stay off once switched off.
  void DisableErrorReports() { errorReportEnabled_ = false; }

  std::span<std::uint8_t> OutBuffer() { return {outBuffer_.get(), kOutBufferSize}; }
  std::span<const std::uint8_t> InBuffer() const { return {inBuffer_.get(), kInBufferSize}; }

 private:
  FT_STATUS Reported(std::string_view label, FT_STATUS status);

  ErrorSink errorSink_;
  FT_HANDLE deviceHandle_ = nullptr;
  std::uint32_t deviceCount_ = 0;
  char deviceDescription_[kDescriptionCapacity] = {};
  std::int32_t baudRate_ = 0;
  FT_STATUS lastIoStatus_ = FT_OK;
  bool errorReportEnabled_ = true;
  std::unique_ptr<std::uint8_t[]> inBuffer_;
  std::unique_ptr<std::uint8_t[]> outBuffer_;
};

}  // namespace device
