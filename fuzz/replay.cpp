// The replay reader over arbitrary files: every file is refused with a reason
// or played back byte for byte, wrapping at its end, in reads of any size. A
// file that begins as a capture file does is played without its header, or
// refused with the reason; one that does not is never refused.
// Input: one byte that sets the read sizes, then the file.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/CaptureFile.h"
#include "device/ReplayDriver.h"

namespace {

std::string CapturePath() {
  return "/tmp/tarvix-fuzz-replay-" + std::to_string(::getpid()) + ".bin";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t readSizes = data[0];
  const std::vector<std::uint8_t> content(data + 1, data + size);
  const std::string path = CapturePath();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(content.data()),
             static_cast<std::streamsize>(content.size()));

  std::string error;
  auto driver = ftd2xx::ReplayDriver::Open(path, error);
  ::unlink(path.c_str());  // the driver holds the whole capture
  if (content.empty()) {
    if (driver || error.find("the file is empty") == std::string::npos) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> played = content;
  if (device::HasCaptureMagic(content)) {
    std::string reason;
    const bool valid = device::ParseCapture(content, reason).has_value();
    if (valid != (driver != nullptr)) std::abort();
    if (!valid) {
      if (error.find(reason) == std::string::npos || reason.empty()) std::abort();
      return 0;
    }
    played.erase(played.begin(), played.begin() + device::kCaptureHeaderBytes);
  }
  if (!driver || !error.empty()) std::abort();
  std::unique_ptr<ftd2xx::OpenDevice> port;
  if (driver->OpenByDescription("USB <-> Serial", port) != FT_OK || !port) std::abort();

  // Without purges even a capture file plays as one stream.
  std::size_t position = 0;
  std::vector<std::uint8_t> read(4 * played.size() + 64);
  for (std::uint32_t round = 0; round < 4; ++round) {
    const auto count =
        static_cast<std::uint32_t>(1 + ((readSizes >> (2 * round)) & 3) * (played.size() + 7) / 2);
    std::uint32_t received = 0;
    if (port->Read(read.data(), count, received) != FT_OK || received != count) std::abort();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (read[i] != played[position]) std::abort();
      position = (position + 1) % played.size();
    }
  }
  return 0;
}
