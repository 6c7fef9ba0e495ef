#pragma once
// The failures of writing the program's files, as the program numbers and
// words them. One table turns the system's errno into the program's codes;
// one table gives each code its message; the system's own words for what
// happened go with them as the detail.

#include <stdexcept>
#include <string>
#include <utility>

namespace files {

// Codes with a meaning of their own.
inline constexpr int kIoInvalidFilename = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoFileAccessDenied = 5;
inline constexpr int kIoSharingViolation = 32;  // locked by another writer
inline constexpr int kIoFileNotOpen = 105;      // a row with no file open
inline constexpr int kIoDiskFull = 112;         // no space left, or over quota

// A file that could not be written: the program's message (what()) and, when
// there is one, the system's words for the reason (Detail), in the system's
// encoding. Lines on stderr show both; an error box the message alone.
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// A numbered I/O error.
class IoError : public FileError {
 public:
  IoError(int code, const std::string& message, std::string detail = {})
      : FileError(message, std::move(detail)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The message of a program code: "File not found", "Invalid filename" …,
// "I/O error <code>" for a code without a text of its own.
std::string IoErrorMessage(int code);

// The error for a program code, with its message.
IoError IoErrorFromCode(int code);

// The error for a failed system call's errno, with the system's text for it
// as the detail. An errno outside the mapping keeps its own number and always
// reads "I/O error <errno>", even when that number happens to equal a code
// with a text of its own. A file over the size limit counts as a full disk.
IoError IoErrorFromErrno(int error);

// The error for a file that another writer holds locked: I/O error 32.
IoError LockedFileError();

// The error for a failed OpenForWriting: locked, or the errno's.
IoError IoErrorFromOpen(int error);

}  // namespace files
