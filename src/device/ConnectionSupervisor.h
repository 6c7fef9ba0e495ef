#pragma once
// Keeps the program's picture of the instrument in line with what is plugged
// in: once a second it counts the devices, connects and configures the
// instrument when one appears and drops it when none is left.

#include <cstdint>
#include <functional>
#include <string>

#include "device/ConverterPins.h"

namespace connection {

// True exactly while a device opened here is regarded as present.
extern bool Connected;

// What the supervisor drives outside the device layer.
struct SupervisorLinks {
  // The device description currently typed in the Options dialog.
  std::function<std::string()> deviceDescription;
  // Puts the program into scope mode; may raise an error (closing the data file).
  std::function<void()> enterScopeMode;
  // Shows the outcome on the power buttons: true enables "ON" and puts it
  // down, false disables "ON" and puts "OFF" down.
  std::function<void(bool connected)> showConnection;
};

// The once-a-second tick.
void Timer2Timer(const SupervisorLinks& links);
void ConnectDevice(const SupervisorLinks& links);
void DisconnectDevice(const SupervisorLinks& links);
void ConfigureDevice(const SupervisorLinks& links);

// The configuration the instrument runs with.
inline constexpr std::uint8_t kLatencyTimerMs = 20;
inline constexpr std::uint8_t kBitBangMask = port::kOutputPins;  // clock and frame line
inline constexpr std::uint8_t kBitBangMode = 1;
inline constexpr std::int32_t kConfiguredBaudRate = 27200;

}  // namespace connection
