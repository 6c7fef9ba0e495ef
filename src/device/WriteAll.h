#pragma once
// Writing a whole buffer to a file descriptor, the way the program's files
// are written.

#include <cstddef>

namespace device {

// Writes all `size` bytes at `data` to `fd`, going on after interruptions and
// partial writes. Returns 0 or the errno of the failure. Writing to a pipe
// whose reader has gone gives EPIPE instead of a SIGPIPE ending the program.
int WriteAll(int fd, const void* data, std::size_t size);

// Writes all `size` bytes at the file's position, as WriteAll does. When they
// cannot all be written and the file is a regular one (`regular`), what part
// got through is cut off again, so the file ends where it did and the next
// piece starts in its place. Returns 0 or the errno of the failure.
int AppendWhole(int fd, bool regular, const void* data, std::size_t size);

}  // namespace device
