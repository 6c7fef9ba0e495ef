#pragma once
// Writing a whole buffer to a file descriptor, the way the program's files
// are written.

#include <cstddef>

namespace device {

// Writes all `size` bytes at `data` to `fd`, going on after interruptions and
// partial writes. Returns 0 or the errno of the failure. Writing to a pipe
// whose reader has gone gives EPIPE instead of a SIGPIPE ending the program.
int WriteAll(int fd, const void* data, std::size_t size);

}  // namespace device
