#pragma once
// Writing a capture file (see device/CaptureFile.h for its format) a frame
// at a time, the way the program writes its files.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "device/CaptureFile.h"

namespace files {

// Every frame reaches the system as soon as it is appended, so the file is
// whole after each frame.
class CaptureWriter {
 public:
  // Creates `path` anew, as OpenForWriting does (a file another writer holds
  // locked is refused with EWOULDBLOCK and left as it was), and writes the
  // header. On failure returns nullptr and sets `error` to the errno; a file
  // made that did not get its header is removed again, if `path` still
  // names it.
  static std::unique_ptr<CaptureWriter> Create(const std::string& path,
                                               const device::CaptureHeader& header, int& error);
  // Closes the file if Close has not.
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Appends one frame of the header's frame length. Returns 0 or the errno;
  // a frame that fails part way is cut off again where the file allows it.
  int AppendFrame(std::span<const std::uint8_t> frame);
  // Returns 0 or the errno; the file is released either way.
  int Close();
  // Closes the file and removes it, if `path` still names it: a capture that
  // holds no frame is no capture (--replay refuses it). Returns 0 or the errno.
  int CloseAndRemove(const std::string& path);

  std::uint32_t FramesWritten() const { return framesWritten_; }

 private:
  CaptureWriter(int fd, const device::CaptureHeader& header, bool regular);

  int fd_;
  device::CaptureHeader header_;
  bool regular_;
  std::uint32_t framesWritten_ = 0;
};

}  // namespace files
