#pragma once
// The broker password from a file (--mqtt-password-file), so that it is never
// on the command line: the file's one line, without its line end.

#include <optional>
#include <string>

#include "publish/Secret.h"

namespace publish {

// The most a password may hold: MQTT gives it a 16-bit length.
inline constexpr std::size_t kLongestPassword = 65535;

// Either the password, or why the file gives none ("No such file or
// directory", "it is empty") in a few words that never quote the file. A
// password comes with a warning when others than its owner may read the file.
struct PasswordFile {
  std::optional<Secret> password;
  std::string error;
  // "it may be read by other users (mode 0644): chmod 600 it", or empty.
  std::string warning;
};

// Reads only a regular file, and never waits for one: a FIFO without a
// writer, a device or a socket is refused at once. The password goes straight
// into a Secret; no other copy of it is left in memory.
PasswordFile ReadPasswordFile(const std::string& path);

}  // namespace publish
