#include "files/CaptureWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/OutputFile.h"

namespace files {

std::unique_ptr<CaptureWriter> CaptureWriter::Create(const std::string& path,
                                                     const device::CaptureHeader& header,
                                                     int& error) {
  if (path.empty()) {
    error = ENOENT;
    return nullptr;
  }
  const OutputFile file = OpenForWriting(path.c_str());
  if (file.fd < 0) {
    error = file.error;
    return nullptr;
  }
  const int fd = file.fd;
  // A file that never gets its header is no capture: it is removed again.
  // The open does not wait for a pipe's reader; the writes do.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    RemoveIfStillNamed(fd, path.c_str());
    ::close(fd);
    return nullptr;
  }
  const auto headerBytes = device::EncodeCaptureHeader(header);
  if (const int failure = WriteAll(fd, headerBytes.data(), headerBytes.size()); failure != 0) {
    error = failure;
    RemoveIfStillNamed(fd, path.c_str());
    ::close(fd);
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<CaptureWriter>(new CaptureWriter(fd, header, file.regular));
}

CaptureWriter::CaptureWriter(int fd, const device::CaptureHeader& header, bool regular)
    : fd_(fd), header_(header), regular_(regular) {}

CaptureWriter::~CaptureWriter() {
  if (fd_ >= 0) ::close(fd_);
}

int CaptureWriter::AppendFrame(std::span<const std::uint8_t> frame) {
  if (fd_ < 0) return EBADF;
  if (frame.size() != header_.frameBytes) return EINVAL;
  // What part of a failed frame got through is cut off, so the file stays whole.
  const int error = AppendWhole(fd_, regular_, frame.data(), frame.size());
  if (error == 0) ++framesWritten_;
  return error;
}

int CaptureWriter::CloseAndRemove(const std::string& path) {
  if (fd_ < 0) return 0;
  // Removed while still open and locked.
  const int error = RemoveIfStillNamed(fd_, path.c_str());
  const int closed = Close();
  return error != 0 ? error : closed;
}

int CaptureWriter::Close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close reports an error.
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace files
