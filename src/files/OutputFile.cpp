#include "files/OutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "files/IoError.h"

namespace files {

OutputFile OpenForWriting(const char* path) {
  OutputFile file;
  // Not O_TRUNC: the file is emptied only once it is ours.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    file.error = errno;
    return file;
  }
  // flock locks belong to the open file description, so a second open in
  // this process is refused just as another process is.
  struct stat info {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 ||
      (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)) {
    file.error = errno;
    ::close(fd);
    return file;
  }
  file.fd = fd;
  file.regular = S_ISREG(info.st_mode);
  return file;
}

int RemoveIfStillNamed(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && S_ISREG(named.st_mode) &&
      ::unlink(path) != 0) {
    return errno;
  }
  return 0;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  sigset_t pipeSignal;
  sigset_t previousMask;
  sigset_t pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigpending(&pending);
  const bool pipeSignalWasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);

  int error = 0;
  const char* next = static_cast<const char*>(data);
  std::size_t remaining = size;
  while (remaining > 0) {
    const ssize_t written = ::write(fd, next, remaining);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (written == 0) {  // no progress and no reason given
      error = EIO;
      break;
    }
    next += written;
    remaining -= static_cast<std::size_t>(written);
  }

  if (error == EPIPE && !pipeSignalWasPending) {
    const timespec noWait{};
    sigtimedwait(&pipeSignal, nullptr, &noWait);  // take back our own SIGPIPE
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return error;
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  const OutputFile file = OpenForWriting(path.c_str());
  if (file.error == EWOULDBLOCK) throw LockedFileError();
  if (file.fd < 0) {
    throw FileError("Cannot create file \"" + path + "\". " + std::strerror(file.error));
  }
  const int error = AppendWhole(file.fd, file.regular, data, size);
  ::close(file.fd);
  if (error != 0) throw FileError("Cannot write file \"" + path + "\". " + std::strerror(error));
}

int AppendWhole(int fd, bool regular, const void* data, std::size_t size) {
  const off_t start = regular ? ::lseek(fd, 0, SEEK_CUR) : -1;
  const int error = WriteAll(fd, data, size);
  if (error != 0 && start >= 0 && ::ftruncate(fd, start) == 0) ::lseek(fd, start, SEEK_SET);
  return error;
}

}  // namespace files
