#pragma once
// Numbered I/O errors of the data file. One table turns the system's errno
// into the program's codes; one table gives each code its message.

#include <QString>

#include "ui/ErrorBox.h"

namespace recorder {

// Codes with a meaning of their own.
inline constexpr int kIoInvalidFilename = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoFileAccessDenied = 5;
inline constexpr int kIoSharingViolation = 32;  // locked by another writer
inline constexpr int kIoFileNotOpen = 105;      // a row with no file open
inline constexpr int kIoDiskFull = 112;         // no space left, or over quota

class IoError : public ui::AppError {
 public:
  IoError(int code, const QString& message, const QString& detail = {})
      : ui::AppError(message, detail), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The message of a program code: "File not found", "Invalid filename" …,
// "I/O error <code>" for a code without a text of its own.
QString IoErrorMessage(int code);

// The error for a program code, with its message.
IoError IoErrorFromCode(int code);

// The error for a failed system call's errno, with the system's text for it
// as the detail. An errno outside the mapping keeps its own number and always
// reads "I/O error <errno>", even when that number happens to equal a code
// with a text of its own. A file over the size limit counts as a full disk.
IoError IoErrorFromErrno(int error);

// The error for a file that another writer holds locked: I/O error 32.
IoError LockedFileError();

// The error for a failed device::OpenForWriting: locked, or the errno's.
IoError IoErrorFromOpen(int error);

}  // namespace recorder
