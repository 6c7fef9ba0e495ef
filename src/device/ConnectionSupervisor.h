#pragma once
// Keeps the program's picture of the instrument in line with what is plugged
// in: once a second it counts the devices, connects and configures the
// instrument when one appears and drops it when none is left. It runs on the
// acquisition thread, on that thread's device session; what the window must
// show of it comes back as a ConnectionEvent.

#include <cstdint>
#include <string>
#include <string_view>

#include "device/ConverterPins.h"
#include "device/Session.h"

namespace device {

// What a check did that the window shows: a connection (the device is open
// and configured: scope mode, divider 1, "ON" enabled and down) or a failed
// attempt or disconnection ("ON" disabled, "OFF" down).
enum class ConnectionEvent { kNone, kConnected, kNotConnected };

struct ConnectionCheck {
  ConnectionEvent event = ConnectionEvent::kNone;
  // With kNotConnected: why, in one short line (see NoInstrumentReason).
  std::string reason;
};

// The configuration the instrument runs with.
inline constexpr std::uint8_t kLatencyTimerMs = 20;
inline constexpr std::uint8_t kBitBangMask = port::kOutputPins;  // clock and frame line
inline constexpr std::uint8_t kBitBangMode = 1;
inline constexpr std::int32_t kConfiguredBaudRate = 27200;

class ConnectionSupervisor {
 public:
  explicit ConnectionSupervisor(Session& session) : session_(session) {}

  // The once-a-second check; `description` is the Device ID setting.
  ConnectionCheck Check(std::string_view description);
  ConnectionCheck ConnectDevice(std::string_view description);
  void DisconnectDevice();
  void ConfigureDevice();

  // True exactly while a device opened here is regarded as present.
  bool Connected() const { return connected_; }

 private:
  Session& session_;
  bool connected_ = false;
};

}  // namespace device
