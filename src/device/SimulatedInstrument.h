#pragma once
// The simulated instrument: an FT2xx chip in asynchronous bit-bang mode with
// the serial converter wired to its port, converting a generated signal. It
// answers the written clock stream pin by pin as the hardware does, so the
// program runs, and the decoder can be checked, without the instrument.
//
// The model, in short:
// - The device has its own clock, starting at 0 when it is opened. In paced
//   mode it is the steady clock; unpaced, it is a virtual clock that moves only
//   when a read waits for its bytes, so runs are repeatable and fast.
// - A write is played onto the port at the chip's bit-bang byte rate for the
//   baud rate (BitBangClock.h: about kBitBangBytesPerBaud x baud rate bytes
//   per second, as the divisor makes it), starting when it is written (or when the previous write
//   has finished playing). Its bytes become a read stream of pin states, one per written byte,
//   followed by the idle pins (outputs as last driven).
// - A read returns the next bytes of that stream, the first read after a write
//   starting 0 to 7 bytes into it (as on the chip, the first frame is usually
//   cut short). It returns when its last byte would have been sampled. A write
//   may be read in several pieces; they join up to the same stream.
// - Each new write replaces whatever of the previous read stream was not read.
//   A new baud rate applies from the next write. Purging RX drops the bytes
//   sampled so far; purging TX drops the written bytes not yet played.
// - Until bit mode 1 is set (and again after mode 0) no pin is driven: writes
//   leave as serial data, reads return the idle pins and no frame is clocked.
//   Modes other than 0 and 1 and baud rates no divisor makes (outside
//   733..3000000) are refused (status 6 and 7).
// - The converter starts a frame, and samples the signal, when the frame line
//   (bit 4) goes high; while the line is low each rising edge of the clock
//   (bit 2) shifts out the next of the frame's 16 bits on bit 3: four zeros, the
//   8-bit code MSB first, four zeros. Bit 5 echoes the frame line. Undriven
//   pins read 1 (pull-ups).
// - Only one open at a time: opening again while open gives status 3
//   (FT_DEVICE_NOT_OPENED), as the driver does for a device in use.
// - It lists itself as an FT232R (0403:6001) with the serial number
//   "SIMULATED", on bus 0 as device 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/Ftd2xx.h"
#include "device/Signal.h"

namespace ftd2xx {

inline constexpr std::uint32_t kDefaultSimulatorSeed = 20240611u;

struct SimulatorOptions {
  SignalOptions signal;
  // Reads wait until their bytes would have arrived from the chip. Off for
  // tests and benchmarks: the device then runs on its virtual clock.
  bool paced = true;
  // Seeds the generator of the noise and of the read offsets.
  std::uint32_t seed = kDefaultSimulatorSeed;
  // Each code gets a uniform random error of -noiseCounts..+noiseCounts.
  int noiseCounts = 1;
  // A write that repeats the previous one from the same port state is played
  // from a plan of its first play; off, every byte runs through the port.
  bool reusePlays = true;
};

class SimulatedInstrument : public DriverBackend {
 public:
  explicit SimulatedInstrument(const SimulatorOptions& options);
  ~SimulatedInstrument() override;

  FT_STATUS CountDevices(std::uint32_t& count) override;
  FT_STATUS ListDevices(std::vector<DeviceInfo>& devices) override;
  FT_STATUS OpenByDescription(const char* description,
                              std::unique_ptr<OpenDevice>& device) override;

  // For tests. The index of the written byte whose pin states the first read
  // after the current write began with (0 to 7).
  std::uint64_t LastReadStart() const;
  // The codes the converter produced for the frames of the current write that
  // have been clocked out so far (all of them once a read has passed them), in
  // frame order.
  std::span<const std::uint8_t> LastWriteCodes() const;

  class Core;

 private:
  std::shared_ptr<Core> core_;
};

std::unique_ptr<DriverBackend> MakeSimulatedInstrument(const SimulatorOptions& options);

// How a stand-in for the instrument lists itself: an FT232R with the
// factory description and the given serial number.
DeviceInfo SimulatedDeviceInfo(const std::string& serialNumber);

}  // namespace ftd2xx
