#include "publish/PasswordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "device/FileDescriptor.h"

namespace publish {

namespace {

PasswordFile Refused(std::string error) {
  return {std::nullopt, std::move(error), {}};
}

using device::FileDescriptor;

// What ssh says of a key file others may read, in this program's words.
std::string OpenToOthers(mode_t mode) {
  if ((mode & (S_IRGRP | S_IROTH)) == 0) return {};
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
  return std::string("it may be read by other users (mode ") + octal + "): chmod 600 it";
}

}  // namespace

PasswordFile ReadPasswordFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO that has no writer returns at once instead of
  // waiting for one; what is not a regular file is then refused.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return Refused(std::strerror(errno));
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return Refused(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return Refused(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) return Refused("it is not a regular file");

  // Room for one byte more than a password may have and a CR LF, to tell a
  // file that is too long; the bytes go straight into the secret's pages.
  Secret text(kLongestPassword + 3);
  if (text.Capacity() == 0) return Refused(std::strerror(ENOMEM));
  std::size_t size = 0;
  while (size < text.Capacity()) {
    const ssize_t got = ::read(file.Get(), text.Data() + size, text.Capacity() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Refused(std::strerror(errno));
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }

  std::string_view line(text.Data(), size);
  if (line.ends_with("\r\n")) {
    line.remove_suffix(2);
  } else if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  if (line.empty()) return Refused("it is empty");
  if (line.find_first_of("\r\n") != std::string_view::npos)
    return Refused("it holds more than one line");
  if (line.find('\0') != std::string_view::npos) return Refused("it holds a NUL byte");
  if (line.size() > kLongestPassword || size == text.Capacity())
    return Refused("it is longer than MQTT allows (65535 bytes)");
  text.Resize(line.size());
  return {std::move(text), {}, OpenToOthers(status.st_mode)};
}

}  // namespace publish
