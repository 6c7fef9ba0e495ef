#pragma once
// The capture file: the raw pin states of whole acquisition cycles, as the
// chip's reads returned them, for playing back frame for frame. (Written by
// files::CaptureWriter.)
//
// A 20-byte header, numbers little-endian, then the frames back to back:
//   0  8 bytes  the ASCII text "TARVIXCP"
//   8  4 bytes  format version, 1
//  12  4 bytes  frame length: the bytes one cycle read (32768)
//  16  4 bytes  the baud rate (time base) the frames were taken at
//  20  ...      the frames, each exactly one frame length long
// The number of frames is what the file holds; a file that ends inside a
// frame is refused.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace device {

inline constexpr std::array<char, 8> kCaptureMagic = {'T', 'A', 'R', 'V', 'I', 'X', 'C', 'P'};
inline constexpr std::uint32_t kCaptureVersion = 1;
inline constexpr std::size_t kCaptureHeaderBytes = 20;

struct CaptureHeader {
  std::uint32_t frameBytes = 0;
  std::uint32_t baudRate = 0;
};

std::array<std::uint8_t, kCaptureHeaderBytes> EncodeCaptureHeader(const CaptureHeader& header);

// Whether `file` begins with the capture file's magic text. Anything else is
// a plain stream of pin states.
bool HasCaptureMagic(std::span<const std::uint8_t> file);

// Checks the whole of a file that begins with the magic: returns its header,
// or nothing with the reason in `error` (e.g. "the capture ends inside a
// frame: ...").
std::optional<CaptureHeader> ParseCapture(std::span<const std::uint8_t> file, std::string& error);

}  // namespace device
