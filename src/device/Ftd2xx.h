#pragma once
// Our own declarations of the few D2XX driver calls, types and constants that
// the device access layer uses. Every call is forwarded to the one installed
// driver backend (real hardware through libftdi1, the simulated instrument, a
// replayed capture, or a test fake).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using FT_HANDLE = void*;
using FT_STATUS = std::uint32_t;

enum : FT_STATUS {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_INVALID_BAUD_RATE = 7,
  FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
  FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
  FT_FAILED_TO_WRITE_DEVICE = 10,
  FT_EEPROM_READ_FAILED = 11,
  FT_EEPROM_WRITE_FAILED = 12,
  FT_EEPROM_ERASE_FAILED = 13,
  FT_EEPROM_NOT_PRESENT = 14,
  FT_EEPROM_NOT_PROGRAMMED = 15,
  FT_INVALID_ARGS = 16,
  FT_OTHER_ERROR = 17,
};

inline constexpr std::uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr std::uint32_t FT_OPEN_BY_DESCRIPTION = 2;
inline constexpr std::uint32_t FT_PURGE_RX = 1;
inline constexpr std::uint32_t FT_PURGE_TX = 2;

// With FT_LIST_NUMBER_ONLY, writes the number of attached devices to *arg1.
FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags);
// With FT_OPEN_BY_DESCRIPTION, opens the device whose description equals the
// zero-terminated text at arg and stores its handle in *handle.
FT_STATUS FT_OpenEx(void* arg, std::uint32_t flags, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate);
FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten);
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t bytesToRead,
                  std::uint32_t* bytesReturned);
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds);
FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode);

namespace ftd2xx {

// The USB description of the instrument's chip as it leaves the factory: the
// device the simulator and a replay present, and the default Device ID.
inline constexpr char kInstrumentDescription[] = "USB <-> Serial";

// FTDI's USB vendor id, and the product id and bcdDevice of the FT232R, the
// chip the instrument is built around.
inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
inline constexpr std::uint16_t kFt232rProductId = 0x6001;
inline constexpr std::uint16_t kFt232rBcdDevice = 0x0600;

// In asynchronous bit-bang mode the chip moves this many bytes per second for
// each unit of the baud rate it was given: 27200 baud is 108800 bytes/s.
inline constexpr std::uint32_t kBitBangBytesPerBaud = 4;

// One open device of a backend. Destroying it releases the device.
class OpenDevice {
 public:
  virtual ~OpenDevice() = default;
  virtual FT_STATUS Close() = 0;
  virtual FT_STATUS Purge(std::uint32_t mask) = 0;
  virtual FT_STATUS SetBaudRate(std::uint32_t baudRate) = 0;
  virtual FT_STATUS Write(const std::uint8_t* data, std::uint32_t count,
                          std::uint32_t& written) = 0;
  // Behaves like the D2XX read: returns once `count` bytes have arrived or the
  // device gave up, with status 0 and the number of bytes in `received`.
  virtual FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received) = 0;
  virtual FT_STATUS SetLatencyTimer(std::uint8_t milliseconds) = 0;
  virtual FT_STATUS SetBitMode(std::uint8_t mask, std::uint8_t mode) = 0;
  // The baud rate a device runs at whatever rate it is given: a replayed
  // capture's pin states were taken at one rate, and keep it. Nothing for a
  // device that takes the rate it is given.
  virtual std::optional<std::uint32_t> FixedBaudRate() const { return std::nullopt; }
};

// What the driver can tell of one attached device without taking it into
// use: nothing is claimed and the kernel's serial driver stays attached.
struct DeviceInfo {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // Which chip it is (FtdiChip.h); an FT232R unless the backend read another.
  std::uint16_t bcdDevice = kFt232rBcdDevice;
  int bus = 0;
  int address = 0;
  std::string description;  // the USB product string; empty when unreadable
  std::string serialNumber;
  bool accessible = true;  // this user may open it
};

// A source of devices: real hardware, the simulator, a replay, a test fake.
class DriverBackend {
 public:
  virtual ~DriverBackend() = default;
  virtual FT_STATUS CountDevices(std::uint32_t& count) = 0;
  // Describes each attached device the driver serves.
  virtual FT_STATUS ListDevices(std::vector<DeviceInfo>& devices) = 0;
  // Opens the device whose description equals `description` exactly.
  virtual FT_STATUS OpenByDescription(const char* description,
                                      std::unique_ptr<OpenDevice>& device) = 0;
  // The fixed baud rate of the devices it opens (see OpenDevice).
  virtual std::optional<std::uint32_t> FixedBaudRate() const { return std::nullopt; }
};

// Makes `backend` the driver behind the FT_* calls. Handles opened through the
// previous backend are dropped (their devices released once no call is still
// using them); nullptr uninstalls. The calls may come from any thread; the
// program makes them from its acquisition thread.
void InstallDriver(std::unique_ptr<DriverBackend> backend);

// Our own call beside the D2XX ones: the attached devices, described, from
// the installed backend. No backend: none attached.
FT_STATUS ListDeviceInfo(std::vector<DeviceInfo>& devices);

// Our own call too: the rate the open device `handle` runs at whatever rate
// it is given (a replayed capture's), or nothing for a device that takes the
// rate given, or no open device.
std::optional<std::uint32_t> FixedBaudRate(FT_HANDLE handle);

}  // namespace ftd2xx
