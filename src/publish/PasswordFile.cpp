#include "publish/PasswordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace publish {

namespace {

PasswordFile Refused(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

PasswordFile ReadPasswordFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Refused(std::strerror(errno));
  // One byte more than a password may have, to tell a file that is too long.
  std::string text;
  char chunk[4096];
  int error = 0;
  while (text.size() <= kLongestPassword + 2) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (error != 0) return Refused(std::strerror(error));

  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
  if (text.empty()) return Refused("it is empty");
  if (text.find_first_of("\r\n") != std::string::npos)
    return Refused("it holds more than one line");
  if (text.find('\0') != std::string::npos) return Refused("it holds a NUL byte");
  if (text.size() > kLongestPassword) return Refused("it is longer than MQTT allows (65535 bytes)");
  return {std::move(text), {}};
}

}  // namespace publish
