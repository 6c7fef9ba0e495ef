#include <gtest/gtest.h>

#include <cerrno>

#include <QCoreApplication>

#include "support/RecordingDialogs.h"
#include "files/IoError.h"
#include "ui/ErrorBox.h"

namespace {

using test_support::RecordingDialogs;

class ErrorReporterTest : public ::testing::Test {
 protected:
  RecordingDialogs dialogs_;
  ui::ErrorReporter reporter_{dialogs_, "Tarvix"};
};

TEST_F(ErrorReporterTest, TheBoxComesUpOnlyAfterTheFailingStepHasReturned) {
  ui::Guarded(reporter_, [] { throw ui::AppError("Disk full"); });
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(reporter_.BoxOpen());
  test_support::ShowPendingErrorBoxes();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].caption, "Tarvix");
  EXPECT_EQ(dialogs_.errors[0].text, "Disk full.");
  EXPECT_FALSE(reporter_.BoxOpen());
}

TEST_F(ErrorReporterTest, OneBoxAtATimeTheRestGoToStderr) {
  dialogs_.onError = [this](const RecordingDialogs::Box&) {
    reporter_.Report("Error", "FT_Read - General IO Error...");  // while the box is open
  };
  testing::internal::CaptureStderr();
  reporter_.ReportError("I/O error 112");
  reporter_.ReportError("I/O error 5");  // while the first waits to come up
  test_support::ShowPendingErrorBoxes();
  const std::string written = testing::internal::GetCapturedStderr();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, "I/O error 112.");
  EXPECT_EQ(written, "Tarvix: I/O error 5.\nError: FT_Read - General IO Error...\n");

  dialogs_.onError = nullptr;
  reporter_.Report("Error", "FT_Write - General IO Error...");  // once it has closed
  test_support::ShowPendingErrorBoxes();
  ASSERT_EQ(dialogs_.errors.size(), 2u);
  EXPECT_EQ(dialogs_.errors[1].caption, "Error");
  EXPECT_EQ(dialogs_.errors[1].text, "FT_Write - General IO Error...");
}

TEST_F(ErrorReporterTest, GuardedRunsTheHandlerAndKeepsQuietWhenItSucceeds) {
  int runs = 0;
  ui::Guarded(reporter_, [&] { ++runs; });
  test_support::ShowPendingErrorBoxes();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(dialogs_.errors.empty());
}

// While a box is open, a later error goes to stderr with the system's words
// for it; the box itself shows the program's text alone.
TEST_F(ErrorReporterTest, LinesOnStderrCarryTheSystemsWords) {
  dialogs_.onError = [this](const RecordingDialogs::Box&) {
    ui::Guarded(reporter_, [] { throw ui::AppError("I/O error 32", "Broken pipe"); });
  };
  testing::internal::CaptureStderr();
  ui::Guarded(reporter_, [] { throw ui::AppError("I/O error 112", "No space left on device"); });
  test_support::ShowPendingErrorBoxes();
  const std::string written = testing::internal::GetCapturedStderr();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, "I/O error 112.");
  EXPECT_EQ(written, "Tarvix: I/O error 32 (Broken pipe).\n");
}

// Lines on stderr tell a Linux user what happened: the program's text, then
// the system's own words, so that "I/O error 32" for a broken pipe and for a
// locked file read differently. The error box keeps the program's text.
TEST(IoErrorLine, CarriesTheSystemsWords) {
  const std::vector<std::pair<files::IoError, QString>> cases = {
      {files::IoErrorFromErrno(ENOSPC), "I/O error 112 (No space left on device)."},
      {files::IoErrorFromErrno(EFBIG), "I/O error 112 (File too large)."},
      {files::IoErrorFromErrno(EACCES), "File access denied (Permission denied)."},
      {files::IoErrorFromErrno(EPIPE), "I/O error 32 (Broken pipe)."},
      {files::LockedFileError(), "I/O error 32 (locked by another program)."},
      {files::IoErrorFromOpen(EWOULDBLOCK), "I/O error 32 (locked by another program)."},
      {files::IoErrorFromOpen(ENOENT), "Invalid filename (No such file or directory)."},
      {files::IoErrorFromCode(files::kIoFileNotOpen), "I/O error 105."},
  };
  for (const auto& [error, line] : cases) {
    EXPECT_EQ(ui::ErrorLineText(error), line);
    EXPECT_EQ(ui::ErrorBoxText(QString::fromStdString(error.what())),
              QString::fromStdString(error.what()) + ".")
        << "the box's text has no system words";
  }
  EXPECT_EQ(files::LockedFileError().code(), files::kIoSharingViolation);
}

}  // namespace
