#include "files/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

// The errno numbers below that are not in the mapping equal codes with texts
// of their own on this system; they must still read "I/O error N".
static_assert(ESRCH == 3 && EINTR == 4 && EIO == 5);
static_assert(ENETDOWN == 100 && ENETUNREACH == 101 && EISCONN == 106);

TEST(IoErrorMessage, CodesWithTextsAndTheRest) {
  const std::vector<std::pair<int, std::string>> cases = {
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
    EXPECT_EQ(files::IoErrorMessage(code), message) << code;
    const files::IoError error = files::IoErrorFromCode(code);
    EXPECT_EQ(error.code(), code);
    EXPECT_EQ(error.what(), message) << code;
  }
}

TEST(IoErrorFromErrno, MapsTheSystemsReasons) {
  struct Case {
    int error;
    int code;
    std::string message;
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
      {ESRCH, ESRCH, "I/O error " + std::to_string(ESRCH)},
      {EINTR, EINTR, "I/O error " + std::to_string(EINTR)},
      {EIO, EIO, "I/O error " + std::to_string(EIO)},
      {ENETDOWN, ENETDOWN, "I/O error " + std::to_string(ENETDOWN)},
      {ENETUNREACH, ENETUNREACH, "I/O error " + std::to_string(ENETUNREACH)},
      {EISCONN, EISCONN, "I/O error " + std::to_string(EISCONN)},
      {EBADF, EBADF, "I/O error " + std::to_string(EBADF)},
  };
  for (const Case& c : cases) {
    const files::IoError error = files::IoErrorFromErrno(c.error);
    EXPECT_EQ(error.code(), c.code) << "errno " << c.error;
    EXPECT_EQ(error.what(), c.message) << "errno " << c.error;
  }
}

}  // namespace
