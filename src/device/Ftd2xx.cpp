#include "device/Ftd2xx.h"

#include <cstring>
#include <map>
#include <utility>

namespace {

std::unique_ptr<ftd2xx::DriverBackend> g_backend;
// Open devices by handle. A handle is a number that is never handed out twice,
// so a stale handle cannot reach a device opened later.
std::map<FT_HANDLE, std::unique_ptr<ftd2xx::OpenDevice>> g_open;
std::uintptr_t g_lastHandle = 0;

ftd2xx::OpenDevice* Lookup(FT_HANDLE handle) {
  auto it = g_open.find(handle);
  return it == g_open.end() ? nullptr : it->second.get();
}

}  // namespace

namespace ftd2xx {

void InstallDriver(std::unique_ptr<DriverBackend> backend) {
  g_open.clear();
  g_backend = std::move(backend);
}

DriverBackend* InstalledDriver() {
  return g_backend.get();
}

}  // namespace ftd2xx

FT_STATUS FT_ListDevices(void* arg1, void* /*arg2*/, std::uint32_t flags) {
  if (flags != FT_LIST_NUMBER_ONLY || arg1 == nullptr) return FT_INVALID_PARAMETER;
  std::uint32_t count = 0;
  FT_STATUS status = g_backend ? g_backend->CountDevices(count) : FT_OK;
  if (status == FT_OK) std::memcpy(arg1, &count, sizeof count);
  return status;
}

FT_STATUS FT_OpenEx(void* arg, std::uint32_t flags, FT_HANDLE* handle) {
  if (flags != FT_OPEN_BY_DESCRIPTION || arg == nullptr || handle == nullptr) {
    return FT_INVALID_PARAMETER;
  }
  if (!g_backend) return FT_DEVICE_NOT_FOUND;
  std::unique_ptr<ftd2xx::OpenDevice> device;
  FT_STATUS status = g_backend->OpenByDescription(static_cast<const char*>(arg), device);
  if (status != FT_OK) return status;
  if (!device) return FT_OTHER_ERROR;
  FT_HANDLE newHandle = reinterpret_cast<FT_HANDLE>(++g_lastHandle);
  g_open.emplace(newHandle, std::move(device));
  *handle = newHandle;
  return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  auto it = g_open.find(handle);
  if (it == g_open.end()) return FT_INVALID_HANDLE;
  FT_STATUS status = it->second->Close();
  g_open.erase(it);
  return status;
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  auto* device = Lookup(handle);
  return device ? device->Purge(mask) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) {
  auto* device = Lookup(handle);
  return device ? device->SetBaudRate(baudRate) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten) {
  std::uint32_t written = 0;
  auto* device = Lookup(handle);
  FT_STATUS status =
      device ? device->Write(static_cast<const std::uint8_t*>(buffer), bytesToWrite, written)
             : FT_INVALID_HANDLE;
  if (bytesWritten) *bytesWritten = written;
  return status;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t bytesToRead,
                  std::uint32_t* bytesReturned) {
  std::uint32_t received = 0;
  auto* device = Lookup(handle);
  FT_STATUS status = device
                         ? device->Read(static_cast<std::uint8_t*>(buffer), bytesToRead, received)
                         : FT_INVALID_HANDLE;
  if (bytesReturned) *bytesReturned = received;
  return status;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) {
  auto* device = Lookup(handle);
  return device ? device->SetLatencyTimer(milliseconds) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
  auto* device = Lookup(handle);
  return device ? device->SetBitMode(mask, mode) : FT_INVALID_HANDLE;
}
