#pragma once
// Plays back a capture of raw pin-state bytes as if they came from the
// instrument: one device, described "USB <-> Serial"; writes are accepted and
// dropped; each read returns the next bytes of the capture, starting again at
// its beginning when it runs out. Each open starts at the first byte. Reads
// return at once. Opening again while open gives status 3 (FT_DEVICE_NOT_OPENED).
//
// The capture is either a plain stream of pin states, played as it is, or a
// capture file (see device/CaptureFile.h), whose frames are played frame for
// frame: purging the receive queue, as each acquisition cycle begins by doing,
// moves a read that stopped inside a frame on to the start of the next one,
// so that every cycle reads one whole frame of the file. A capture file
// states the baud rate its frames were taken at, and its device runs at that
// rate whatever rate it is given (FixedBaudRate); a plain stream takes the
// rate given.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/Ftd2xx.h"

namespace ftd2xx {

// The largest capture played back; it is held in memory whole, so a larger
// one is refused rather than read.
inline constexpr std::uint64_t kMaxReplayBytes = 256u * 1024u * 1024u;

class ReplayDriver : public DriverBackend {
 public:
  // Reads the whole capture at `path`. On failure returns nullptr and sets
  // `error` to a text naming the file and the reason, e.g.
  // Cannot read replay file "/x/y": No such file or directory
  static std::unique_ptr<ReplayDriver> Open(const std::string& path, std::string& error);

  FT_STATUS CountDevices(std::uint32_t& count) override;
  // Lists itself like the simulator, with the serial number "REPLAY".
  FT_STATUS ListDevices(std::vector<DeviceInfo>& devices) override;
  FT_STATUS OpenByDescription(const char* description,
                              std::unique_ptr<OpenDevice>& device) override;
  // A capture file's baud rate; nothing for a plain stream.
  std::optional<std::uint32_t> FixedBaudRate() const override { return capture_->baudRate; }

  struct Capture {
    std::vector<std::uint8_t> bytes;  // the whole file, read once
    std::size_t start = 0;            // where the pin states begin: after a capture file's header
    std::size_t frameBytes = 0;       // a capture file's frame length; 0 for a plain stream
    std::optional<std::uint32_t> baudRate;  // a capture file's; none for a plain stream
    bool open = false;
    // The pin states played, never empty.
    std::span<const std::uint8_t> PinStates() const {
      return std::span<const std::uint8_t>(bytes).subspan(start);
    }
  };

 private:
  explicit ReplayDriver(std::shared_ptr<Capture> capture);

  std::shared_ptr<Capture> capture_;
};

}  // namespace ftd2xx
