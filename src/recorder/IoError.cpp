#include "recorder/IoError.h"

#include <cerrno>
#include <cstring>

namespace recorder {

namespace {

QString NumberedMessage(int code) {
  return QStringLiteral("I/O error %1").arg(code);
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

QString IoErrorMessage(int code) {
  switch (code) {
    case 2:
      return QStringLiteral("File not found");
    case 3:
      return QStringLiteral("Invalid filename");
    case 4:
      return QStringLiteral("Too many open files");
    case 5:
      return QStringLiteral("File access denied");
    case 100:
      return QStringLiteral("Read beyond end of file");
    case 101:
      return QStringLiteral("Disk full");
    case 106:
      return QStringLiteral("Invalid numeric input");
    default:
      return NumberedMessage(code);
  }
}

IoError IoErrorFromCode(int code) {
  return IoError(code, IoErrorMessage(code));
}

IoError IoErrorFromErrno(int error) {
  const QString detail = QString::fromLocal8Bit(std::strerror(error));
  const int code = CodeForErrno(error);
  if (code != 0) return IoError(code, IoErrorMessage(code), detail);
  return IoError(error, NumberedMessage(error), detail);
}

IoError LockedFileError() {
  return IoError(kIoSharingViolation, IoErrorMessage(kIoSharingViolation),
                 QStringLiteral("locked by another program"));
}

IoError IoErrorFromOpen(int error) {
  return error == EWOULDBLOCK ? LockedFileError() : IoErrorFromErrno(error);
}

}  // namespace recorder
