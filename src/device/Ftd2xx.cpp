#include "device/Ftd2xx.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace ftd2xx {
namespace {

// The driver: the one process-wide object behind the FT_* calls. It holds the
// backend chosen at start and the devices opened through it, by handle. A
// handle is a number that is never handed out twice, so a stale handle cannot
// reach a device opened later. Calls on a device run outside the lock, on a
// shared reference, so a close from another thread cannot pull the device
// away from a call still inside it.
class Driver {
 public:
  static Driver& Instance() {
    static Driver driver;
    return driver;
  }

  void Install(std::unique_ptr<DriverBackend> backend) {
    std::map<FT_HANDLE, std::shared_ptr<OpenDevice>> dropped;
    std::shared_ptr<DriverBackend> previous;
    {
      const std::lock_guard lock(mutex_);
      dropped.swap(open_);
      previous = std::exchange(backend_, std::shared_ptr<DriverBackend>(std::move(backend)));
    }
    // The old devices go before their backend.
    dropped.clear();
  }

  std::shared_ptr<DriverBackend> Backend() {
    const std::lock_guard lock(mutex_);
    return backend_;
  }

  FT_HANDLE Add(std::unique_ptr<OpenDevice> device) {
    const std::lock_guard lock(mutex_);
    const auto handle = reinterpret_cast<FT_HANDLE>(++lastHandle_);
    open_.emplace(handle, std::move(device));
    return handle;
  }

  std::shared_ptr<OpenDevice> Find(FT_HANDLE handle) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second;
  }

  std::shared_ptr<OpenDevice> Remove(FT_HANDLE handle) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end()) return nullptr;
    std::shared_ptr<OpenDevice> device = std::move(it->second);
    open_.erase(it);
    return device;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<DriverBackend> backend_;
  std::map<FT_HANDLE, std::shared_ptr<OpenDevice>> open_;
  std::uintptr_t lastHandle_ = 0;
};

}  // namespace

void InstallDriver(std::unique_ptr<DriverBackend> backend) {
  Driver::Instance().Install(std::move(backend));
}

FT_STATUS ListDeviceInfo(std::vector<DeviceInfo>& devices) {
  devices.clear();
  const auto backend = Driver::Instance().Backend();
  return backend ? backend->ListDevices(devices) : FT_OK;
}

std::optional<std::uint32_t> FixedBaudRate(FT_HANDLE handle) {
  const auto device = Driver::Instance().Find(handle);
  return device ? device->FixedBaudRate() : std::nullopt;
}

}  // namespace ftd2xx

using ftd2xx::Driver;

FT_STATUS FT_ListDevices(void* arg1, void* /*arg2*/, std::uint32_t flags) {
  if (flags != FT_LIST_NUMBER_ONLY || arg1 == nullptr) return FT_INVALID_PARAMETER;
  std::uint32_t count = 0;
  const auto backend = Driver::Instance().Backend();
  const FT_STATUS status = backend ? backend->CountDevices(count) : FT_OK;
  if (status == FT_OK) std::memcpy(arg1, &count, sizeof count);
  return status;
}

FT_STATUS FT_OpenEx(void* arg, std::uint32_t flags, FT_HANDLE* handle) {
  if (flags != FT_OPEN_BY_DESCRIPTION || arg == nullptr || handle == nullptr) {
    return FT_INVALID_PARAMETER;
  }
  const auto backend = Driver::Instance().Backend();
  if (!backend) return FT_DEVICE_NOT_FOUND;
  std::unique_ptr<ftd2xx::OpenDevice> device;
  const FT_STATUS status = backend->OpenByDescription(static_cast<const char*>(arg), device);
  if (status != FT_OK) return status;
  if (!device) return FT_OTHER_ERROR;
  *handle = Driver::Instance().Add(std::move(device));
  return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  const auto device = Driver::Instance().Remove(handle);
  return device ? device->Close() : FT_INVALID_HANDLE;
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  const auto device = Driver::Instance().Find(handle);
  return device ? device->Purge(mask) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) {
  const auto device = Driver::Instance().Find(handle);
  return device ? device->SetBaudRate(baudRate) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten) {
  std::uint32_t written = 0;
  const auto device = Driver::Instance().Find(handle);
  const FT_STATUS status =
      device ? device->Write(static_cast<const std::uint8_t*>(buffer), bytesToWrite, written)
             : FT_INVALID_HANDLE;
  if (bytesWritten) *bytesWritten = written;
  return status;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t bytesToRead,
                  std::uint32_t* bytesReturned) {
  std::uint32_t received = 0;
  const auto device = Driver::Instance().Find(handle);
  const FT_STATUS status =
      device ? device->Read(static_cast<std::uint8_t*>(buffer), bytesToRead, received)
             : FT_INVALID_HANDLE;
  if (bytesReturned) *bytesReturned = received;
  return status;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) {
  const auto device = Driver::Instance().Find(handle);
  return device ? device->SetLatencyTimer(milliseconds) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
  const auto device = Driver::Instance().Find(handle);
  return device ? device->SetBitMode(mask, mode) : FT_INVALID_HANDLE;
}
