#pragma once
// A driver backend for tests: records every call that reaches a device and
// answers with scripted statuses and read bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/Ftd2xx.h"

namespace test_support {

class FakeDriver : public ftd2xx::DriverBackend {
 public:
  // Calls in order, e.g. "ListDevices", "OpenEx(USB <-> Serial)", "Purge(1)",
  // "SetBaudRate(27200)", "Write(32640)", "Read(32768)", "SetLatencyTimer(20)",
  // "SetBitMode(20,1)", "Close". Read it directly once the thread that
  // makes the calls is done with them; while it may still be calling, use
  // Count.
  std::vector<std::string> calls;
  // Status returned by an operation, by name as in `calls` (without arguments).
  std::map<std::string, FT_STATUS> statuses;
  std::uint32_t deviceCount = 1;
  std::string description = "USB <-> Serial";
  std::vector<ftd2xx::DeviceInfo> listed;
  // Reads continue this stream from where the previous read left it, and come
  // back short at its end; a write starts it again from its first byte, as
  // each cycle's write does.
  std::vector<std::uint8_t> readStream;
  std::size_t readPosition = 0;
  // The bytes of the latest write.
  std::vector<std::uint8_t> lastWrite;
  // Runs at the start of every call that reaches a device, and of the
  // device count, with the call's name as in `statuses`, on whichever thread makes the call; a test
  // can hold a call there (a slow transfer) or pull the device away.
  std::function<void(const std::string& operation)> beforeCall;

  // How many times `call` is in `calls`; safe while another thread calls.
  std::size_t Count(const std::string& call) const;
  // Adds to `calls`, from whichever thread.
  void Record(std::string call);
  // A call that reaches a device, or the device count: runs `beforeCall`,
  // records `call` and answers with the operation's status.
  FT_STATUS Call(const std::string& operation, std::string call);
  FT_STATUS StatusOf(const std::string& operation) const;
  FT_STATUS CountDevices(std::uint32_t& count) override;
  // Records "ListDeviceInfo" and answers with `listed`, or with `deviceCount`
  // FT232Rs of `description` that may be opened when `listed` is empty.
  FT_STATUS ListDevices(std::vector<ftd2xx::DeviceInfo>& devices) override;
  FT_STATUS OpenByDescription(const char* text,
                              std::unique_ptr<ftd2xx::OpenDevice>& device) override;

 private:
  mutable std::mutex callsMutex_;
};

// Installs a fresh FakeDriver as the driver and returns it. It stays valid
// until the next driver is installed.
FakeDriver& InstallFakeDriver();

}  // namespace test_support
