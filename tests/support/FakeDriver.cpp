#include "support/FakeDriver.h"

#include <algorithm>
#include <cstring>

namespace test_support {

namespace {

class FakeDevice : public ftd2xx::OpenDevice {
 public:
  explicit FakeDevice(FakeDriver& driver) : driver_(driver) {}

  FT_STATUS Close() override { return Record("Close", "Close"); }
  FT_STATUS Purge(std::uint32_t mask) override {
    return Record("Purge", "Purge(" + std::to_string(mask) + ")");
  }
  FT_STATUS SetBaudRate(std::uint32_t rate) override {
    return Record("SetBaudRate", "SetBaudRate(" + std::to_string(rate) + ")");
  }
  FT_STATUS Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    driver_.lastWrite.assign(data, data + count);
    driver_.readPosition = 0;
    written = count;
    return Record("Write", "Write(" + std::to_string(count) + ")");
  }
  FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received) override {
    const FT_STATUS status = Record("Read", "Read(" + std::to_string(count) + ")");
    const std::vector<std::uint8_t>& stream = driver_.readStream;
    std::size_t& position = driver_.readPosition;
    received = static_cast<std::uint32_t>(
        std::min<std::size_t>(count, stream.size() - std::min(position, stream.size())));
    if (received > 0) std::memcpy(data, stream.data() + position, received);
    position += received;
    return status;
  }
  FT_STATUS SetLatencyTimer(std::uint8_t ms) override {
    return Record("SetLatencyTimer", "SetLatencyTimer(" + std::to_string(ms) + ")");
  }
  FT_STATUS SetBitMode(std::uint8_t mask, std::uint8_t mode) override {
    return Record("SetBitMode",
                  "SetBitMode(" + std::to_string(mask) + "," + std::to_string(mode) + ")");
  }

 private:
  FT_STATUS Record(const std::string& operation, std::string call) {
    return driver_.Call(operation, std::move(call));
  }
  FakeDriver& driver_;
};

}  // namespace

std::size_t FakeDriver::Count(const std::string& call) const {
  const std::lock_guard lock(callsMutex_);
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

void FakeDriver::Record(std::string call) {
  const std::lock_guard lock(callsMutex_);
  calls.push_back(std::move(call));
}

FT_STATUS FakeDriver::StatusOf(const std::string& operation) const {
  auto it = statuses.find(operation);
  return it == statuses.end() ? FT_OK : it->second;
}

FT_STATUS FakeDriver::Call(const std::string& operation, std::string call) {
  if (beforeCall) beforeCall(operation);
  Record(std::move(call));
  return StatusOf(operation);
}

FT_STATUS FakeDriver::CountDevices(std::uint32_t& count) {
  // The hook runs first: it may take the device away.
  const FT_STATUS status = Call("ListDevices", "ListDevices");
  count = deviceCount;
  return status;
}

FT_STATUS FakeDriver::ListDevices(std::vector<ftd2xx::DeviceInfo>& devices) {
  Record("ListDeviceInfo");
  devices = listed;
  for (std::uint32_t i = 0; listed.empty() && i < deviceCount; ++i) {
    ftd2xx::DeviceInfo info;
    info.vendorId = ftd2xx::kFtdiVendorId;
    info.productId = ftd2xx::kFt232rProductId;
    info.bus = 1;
    info.address = static_cast<int>(4 + i);
    info.description = description;
    devices.push_back(info);
  }
  return StatusOf("ListDeviceInfo");
}

FT_STATUS FakeDriver::OpenByDescription(const char* text,
                                        std::unique_ptr<ftd2xx::OpenDevice>& device) {
  Record(std::string("OpenEx(") + text + ")");
  FT_STATUS status = StatusOf("OpenEx");
  if (status != FT_OK) return status;
  if (text != description) return FT_DEVICE_NOT_FOUND;
  device = std::make_unique<FakeDevice>(*this);
  return FT_OK;
}

FakeDriver& InstallFakeDriver() {
  auto driver = std::make_unique<FakeDriver>();
  FakeDriver& ref = *driver;
  ftd2xx::InstallDriver(std::move(driver));
  return ref;
}

}  // namespace test_support
