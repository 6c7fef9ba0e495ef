#pragma once
// The broker password from a file (--mqtt-password-file), so that it is never
// on the command line: the file's one line, without its line end.

#include <optional>
#include <string>

namespace publish {

// The most a password may hold: MQTT gives it a 16-bit length.
inline constexpr std::size_t kLongestPassword = 65535;

// Either the password, or why the file gives none ("No such file or
// directory", "it is empty") in a few words that never quote the file.
struct PasswordFile {
  std::optional<std::string> password;
  std::string error;
};

PasswordFile ReadPasswordFile(const std::string& path);

}  // namespace publish
