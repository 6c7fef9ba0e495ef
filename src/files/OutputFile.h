#pragma once
// The way the program writes its files (data file, capture, saved picture):
// opened without emptying them, locked, and only then emptied; written whole.

#include <cstddef>
#include <string>

namespace files {

// A file opened for writing by OpenForWriting.
struct OutputFile {
  int fd = -1;           // -1 when the open failed
  int error = 0;         // the errno of the failure; EWOULDBLOCK: locked by another writer
  bool regular = false;  // a regular file, so that a failed piece can be cut off again
};

// Opens `path` for writing, creating it when missing, and takes an exclusive
// advisory lock (flock) on it before anything in it changes; only then is a
// regular file emptied. A file whose lock another writer holds, in this
// process or another, is refused with EWOULDBLOCK and left as it was. The
// descriptor is non-blocking (a pipe without a reader does not hang the open)
// and closed on exec. Readers are not kept out.
OutputFile OpenForWriting(const char* path);

// Removes the file open on `fd` if `path` still names it (the same device
// and inode, a regular file), so that nothing else that has taken its name
// since is ever removed; the caller still holds it open, and locked. Returns
// 0, also when the name leads elsewhere, or the errno of the failed removal.
int RemoveIfStillNamed(int fd, const char* path);

// Writes all `size` bytes at `data` to `fd`, going on after interruptions and
// partial writes. Returns 0 or the errno of the failure. Writing to a pipe
// whose reader has gone gives EPIPE instead of a SIGPIPE ending the program.
int WriteAll(int fd, const void* data, std::size_t size);

// Writes `size` bytes at `data` as the whole of the file at `path`, opened
// as OpenForWriting opens it. A file another writer holds is refused with
// LockedFileError and left as it was; otherwise a failure raises FileError
// "Cannot create file "<path>". <reason>" or "Cannot write file "<path>".
// <reason>", in the system's words.
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);

// Writes all `size` bytes at the file's position, as WriteAll does. When they
// cannot all be written and the file is a regular one (`regular`), what part
// got through is cut off again, so the file ends where it did and the next
// piece starts in its place. Returns 0 or the errno of the failure.
int AppendWhole(int fd, bool regular, const void* data, std::size_t size);

}  // namespace files
