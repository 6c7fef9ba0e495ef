#include "files/IoError.h"

#include <cerrno>
#include <cstring>

namespace files {

namespace {

std::string NumberedMessage(int code) {
  return "I/O error " + std::to_string(code);
}

// errno → program code; 0 when errno has no code of its own.
int CodeForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return kIoInvalidFilename;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kIoFileAccessDenied;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kIoDiskFull;
    default:
      return 0;
  }
}

}  // namespace

std::string IoErrorMessage(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return NumberedMessage(code);
  }
}

IoError IoErrorFromCode(int code) {
  return IoError(code, IoErrorMessage(code));
}

IoError IoErrorFromErrno(int error) {
  std::string detail = std::strerror(error);
  const int code = CodeForErrno(error);
  if (code != 0) return IoError(code, IoErrorMessage(code), std::move(detail));
  return IoError(error, NumberedMessage(error), std::move(detail));
}

IoError LockedFileError() {
  return IoError(kIoSharingViolation, IoErrorMessage(kIoSharingViolation),
                 "locked by another program");
}

IoError IoErrorFromOpen(int error) {
  return error == EWOULDBLOCK ? LockedFileError() : IoErrorFromErrno(error);
}

}  // namespace files
