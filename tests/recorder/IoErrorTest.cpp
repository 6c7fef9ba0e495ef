#include "recorder/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The errno numbers below that are not in the mapping equal codes with texts
// of their own on this system; they must still read "I/O error N".
static_assert(ESRCH == 3 && EINTR == 4 && EIO == 5);
static_assert(ENETDOWN == 100 && ENETUNREACH == 101 && EISCONN == 106);

TEST(IoErrorMessage, CodesWithTextsAndTheRest) {
  const std::vector<std::pair<int, QString>> cases = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {32, "I/O error 32"},
      {105, "I/O error 105"},
      {112, "I/O error 112"},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(recorder::IoErrorMessage(code), message) << code;
    const recorder::IoError error = recorder::IoErrorFromCode(code);
    EXPECT_EQ(error.code(), code);
    EXPECT_EQ(QString::fromStdString(error.what()), message) << code;
  }
}

TEST(IoErrorFromErrno, MapsTheSystemsReasons) {
  struct Case {
    int error;
    int code;
    QString message;
  };
  const std::vector<Case> cases = {
      {ENOENT, 3, "Invalid filename"},
      {ENOTDIR, 3, "Invalid filename"},
      {ENAMETOOLONG, 3, "Invalid filename"},
      {EINVAL, 3, "Invalid filename"},
      {EACCES, 5, "File access denied"},
      {EPERM, 5, "File access denied"},
      {EROFS, 5, "File access denied"},
      {EISDIR, 5, "File access denied"},
      {EMFILE, 4, "Too many open files"},
      {ENFILE, 4, "Too many open files"},
      {ENOSPC, 112, "I/O error 112"},
      {EDQUOT, 112, "I/O error 112"},
      {EFBIG, 112, "I/O error 112"},  // over the file-size limit
      // Unmapped errno numbers that equal codes with texts keep the plain form.
      {ESRCH, ESRCH, QString("I/O error %1").arg(ESRCH)},
      {EINTR, EINTR, QString("I/O error %1").arg(EINTR)},
      {EIO, EIO, QString("I/O error %1").arg(EIO)},
      {ENETDOWN, ENETDOWN, QString("I/O error %1").arg(ENETDOWN)},
      {ENETUNREACH, ENETUNREACH, QString("I/O error %1").arg(ENETUNREACH)},
      {EISCONN, EISCONN, QString("I/O error %1").arg(EISCONN)},
      {EBADF, EBADF, QString("I/O error %1").arg(EBADF)},
  };
  for (const Case& c : cases) {
    const recorder::IoError error = recorder::IoErrorFromErrno(c.error);
    EXPECT_EQ(error.code(), c.code) << "errno " << c.error;
    EXPECT_EQ(QString::fromStdString(error.what()), c.message) << "errno " << c.error;
  }
}

// Lines on stderr tell a Linux user what happened: the program's text, then
// the system's own words, so that "I/O error 32" for a broken pipe and for a
// locked file read differently. The error box keeps the program's text.
TEST(IoErrorLine, CarriesTheSystemsWords) {
  const std::vector<std::pair<recorder::IoError, QString>> cases = {
      {recorder::IoErrorFromErrno(ENOSPC), "I/O error 112 (No space left on device)."},
      {recorder::IoErrorFromErrno(EFBIG), "I/O error 112 (File too large)."},
      {recorder::IoErrorFromErrno(EACCES), "File access denied (Permission denied)."},
      {recorder::IoErrorFromErrno(EPIPE), "I/O error 32 (Broken pipe)."},
      {recorder::LockedFileError(), "I/O error 32 (locked by another program)."},
      {recorder::IoErrorFromOpen(EWOULDBLOCK), "I/O error 32 (locked by another program)."},
      {recorder::IoErrorFromOpen(ENOENT), "Invalid filename (No such file or directory)."},
      {recorder::IoErrorFromCode(recorder::kIoFileNotOpen), "I/O error 105."},
  };
  for (const auto& [error, line] : cases) {
    EXPECT_EQ(ui::ErrorLineText(error), line);
    EXPECT_EQ(ui::ErrorBoxText(QString::fromStdString(error.what())),
              QString::fromStdString(error.what()) + ".")
        << "the box's text has no system words";
  }
  EXPECT_EQ(recorder::LockedFileError().code(), recorder::kIoSharingViolation);
}

}  // namespace
