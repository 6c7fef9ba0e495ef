#include "device/CaptureFile.h"

#include <cstring>
#include <limits>

namespace device {

namespace {

constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kFrameBytesAt = 12;
constexpr std::size_t kBaudRateAt = 16;

void PutLittleEndian(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

std::array<std::uint8_t, kCaptureHeaderBytes> EncodeCaptureHeader(const CaptureHeader& header) {
  std::array<std::uint8_t, kCaptureHeaderBytes> bytes{};
  std::memcpy(bytes.data(), kCaptureMagic.data(), kCaptureMagic.size());
  PutLittleEndian(bytes.data() + kVersionAt, kCaptureVersion);
  PutLittleEndian(bytes.data() + kFrameBytesAt, header.frameBytes);
  PutLittleEndian(bytes.data() + kBaudRateAt, header.baudRate);
  return bytes;
}

bool HasCaptureMagic(std::span<const std::uint8_t> file) {
  return file.size() >= kCaptureMagic.size() &&
         std::memcmp(file.data(), kCaptureMagic.data(), kCaptureMagic.size()) == 0;
}

std::optional<CaptureHeader> ParseCapture(std::span<const std::uint8_t> file, std::string& error) {
  if (file.size() < kCaptureHeaderBytes) {
    error = "the capture's header is cut short (" + std::to_string(file.size()) + " of " +
            std::to_string(kCaptureHeaderBytes) + " bytes)";
    return std::nullopt;
  }
  const std::uint32_t version = GetLittleEndian(file.data() + kVersionAt);
  if (version != kCaptureVersion) {
    error = "the capture is of format version " + std::to_string(version) +
            "; this Tarvix reads version " + std::to_string(kCaptureVersion);
    return std::nullopt;
  }
  const CaptureHeader header{GetLittleEndian(file.data() + kFrameBytesAt),
                             GetLittleEndian(file.data() + kBaudRateAt)};
  if (header.frameBytes == 0) {
    error = "the capture's header gives frames of 0 bytes";
    return std::nullopt;
  }
  if (header.baudRate == 0) {
    error = "the capture's header gives no time base (baud rate 0)";
    return std::nullopt;
  }
  // The rate becomes the frames' time base, a signed 32-bit number.
  if (header.baudRate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    error = "the capture's header gives a baud rate of " + std::to_string(header.baudRate) +
            ", more than a time base can be";
    return std::nullopt;
  }
  const std::size_t frameData = file.size() - kCaptureHeaderBytes;
  if (frameData == 0) {
    error = "the capture holds no frame";
    return std::nullopt;
  }
  if (frameData % header.frameBytes != 0) {
    error = "the capture ends inside a frame: " + std::to_string(frameData) +
            " bytes after the header are not a whole number of " +
            std::to_string(header.frameBytes) + "-byte frames";
    return std::nullopt;
  }
  error.clear();
  return header;
}

}  // namespace device
