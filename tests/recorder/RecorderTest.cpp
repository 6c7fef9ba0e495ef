#include "recorder/Recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>

#include "files/IoError.h"
#include "support/Descriptors.h"

namespace {

using files::IoError;
using test_support::DescriptorOf;

const QDateTime kStart(QDate(2006, 3, 14), QTime(10, 15, 7));
const QByteArray kHeader =
    "DATE: 14.03.06 10:15:07\r\n"
    "TIME STEP: 1 = 5 s\r\n"
    "VOLTAGE STEP: 1 = 0,01 V\r\n"
    "\r\n"
    "N    VALUE\r\n"
    "\r\n";

// The file's content through an open of its own.
QByteArray ReadBack(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot open>";
  return file.readAll();
}

// The error `action` raises, if any.
template <typename Action>
std::optional<IoError> Raised(Action&& action) {
  try {
    action();
  } catch (const IoError& error) {
    return error;
  }
  return std::nullopt;
}

// Locks `path` through an open of its own, as another writer would.
class ForeignLock {
 public:
  explicit ForeignLock(const QString& path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {}
  ~ForeignLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  // 0 when the lock was taken, otherwise the errno.
  int TryLock() const { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

 private:
  int fd_;
};

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("data.txt");
  }
  void Create(const QString& path) { recorder_.CreateDataFile(path, 5000, 1, kStart); }
  void Create() { Create(path_); }
  void WriteRow(std::int32_t n, std::int32_t value) { recorder_.WriteRow(n, value); }
  void CloseDataFile() { recorder_.CloseDataFile(); }

  QTemporaryDir dir_;
  QString path_;
  recorder::Recorder recorder_{QLocale(QLocale::German, QLocale::Germany)};
};

TEST_F(DataFileTest, CreationWritesTheHeaderAndStartsTheRecording) {
  for (int row = 0; row < 7; ++row) recorder_.CountRecord();
  Create();
  EXPECT_TRUE(recorder_.Recording());
  EXPECT_EQ(recorder_.RecordCount(), 0);
  EXPECT_EQ(recorder_.CountRecord(), 1) << "the first row is number 1";
  EXPECT_EQ(ReadBack(path_), kHeader);
}

TEST_F(DataFileTest, EachRowIsInTheFileAsSoonAsItIsWritten) {
  Create();
  WriteRow(1, -3);
  EXPECT_EQ(ReadBack(path_), kHeader + "1 -3\r\n");
  WriteRow(2, 12);
  EXPECT_EQ(ReadBack(path_), kHeader + "1 -3\r\n2 12\r\n");
}

// A tick's row takes the next number, also when it cannot be written.
TEST_F(DataFileTest, EachTicksRowTakesTheNextNumberEvenWhenItFails) {
  Create();
  EXPECT_EQ(recorder_.WriteNextRow(-3), 1);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(kHeader.size() + 6);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const auto error = Raised([this] { recorder_.WriteNextRow(12); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(error);
  EXPECT_EQ(recorder_.RecordCount(), 2);
  EXPECT_EQ(recorder_.WriteNextRow(7), 3);
  EXPECT_EQ(ReadBack(path_), kHeader + "1 -3\r\n3 7\r\n");
}

TEST_F(DataFileTest, CloseEndsTheRecordingKeepsTheRowsAndReleasesTheLock) {
  Create();
  WriteRow(1, 5);
  CloseDataFile();
  EXPECT_FALSE(recorder_.Recording());
  EXPECT_EQ(ReadBack(path_), kHeader + "1 5\r\n");
  EXPECT_EQ(ForeignLock(path_).TryLock(), 0);
  CloseDataFile();  // nothing open: nothing happens
  EXPECT_FALSE(recorder_.Recording());
}

TEST_F(DataFileTest, WhileRecordingOtherWritersAreRefusedButReadersAreNot) {
  Create();
  EXPECT_EQ(ForeignLock(path_).TryLock(), EWOULDBLOCK);  // a second open in this process

  const pid_t child = ::fork();  // another process
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ForeignLock(path_).TryLock() == EWOULDBLOCK ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(ReadBack(path_), kHeader);
}

TEST_F(DataFileTest, CreatingAgainTruncatesAndRestarts) {
  Create();
  for (std::int32_t n = 1; n <= 3; ++n) WriteRow(n, n);
  for (int row = 0; row < 3; ++row) recorder_.CountRecord();
  recorder_.CreateDataFile(path_, 1000, 100, kStart);
  EXPECT_TRUE(recorder_.Recording());
  EXPECT_EQ(recorder_.RecordCount(), 0);
  const QByteArray header =
      "DATE: 14.03.06 10:15:07\r\nTIME STEP: 1 = 1 s\r\nVOLTAGE STEP: 1 = 1 V\r\n\r\n"
      "N    VALUE\r\n\r\n";
  EXPECT_EQ(ReadBack(path_), header);
  WriteRow(1, 0);
  EXPECT_EQ(ReadBack(path_), header + "1 0\r\n");
}

TEST_F(DataFileTest, MissingFolderIsAnInvalidFilenameAndTheTicksGoOnSilently) {
  const QString path = dir_.filePath("missing/data.txt");
  const auto error = Raised([&] { Create(path); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 3);
  EXPECT_STREQ(error->what(), "Invalid filename");
  EXPECT_FALSE(recorder_.Recording());
  // Reported once: the rows of this recording go nowhere without another box.
  EXPECT_FALSE(Raised([this] { WriteRow(1, 0); }));
  EXPECT_FALSE(Raised([this] { WriteRow(2, 0); }));
}

TEST_F(DataFileTest, FolderOfThatNameIsAccessDenied) {
  const auto error = Raised([&] { Create(dir_.path()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 5);
  EXPECT_STREQ(error->what(), "File access denied");
  EXPECT_FALSE(recorder_.Recording());
}

TEST_F(DataFileTest, FileLockedByAnotherWriterIsRefusedAndLeftUntouched) {
  {
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious\r\n");
  }
  ForeignLock other(path_);
  ASSERT_EQ(other.TryLock(), 0);

  const auto error = Raised([&] { Create(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 32);
  EXPECT_STREQ(error->what(), "I/O error 32");
  EXPECT_FALSE(recorder_.Recording());
  EXPECT_EQ(ReadBack(path_), "precious\r\n");
  EXPECT_FALSE(Raised([this] { WriteRow(1, 0); }));
  EXPECT_EQ(ReadBack(path_), "precious\r\n");
}

TEST_F(DataFileTest, FullDeviceFailsTheHeader) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto error = Raised([&] { Create("/dev/full"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 112);
  EXPECT_STREQ(error->what(), "I/O error 112");
  EXPECT_FALSE(recorder_.Recording());
}

// A disk that fills up at the start (here a file size limit): a data file
// that did not get its whole header is not left behind, also when it held a
// recording before.
TEST_F(DataFileTest, ADataFileThatNeverGotItsHeaderIsRemoved) {
  for (const rlim_t limit : {rlim_t{0}, rlim_t{10}, static_cast<rlim_t>(kHeader.size() - 1)}) {
    SCOPED_TRACE(limit);
    {
      QFile earlier(path_);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write(kHeader + "1 5\r\n");
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto error = Raised([&] { Create(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), files::kIoDiskFull);
    EXPECT_FALSE(recorder_.Recording());
    EXPECT_FALSE(QFileInfo::exists(path_));
  }
}

TEST_F(DataFileTest, FailedRowIsReportedOncePerRecordingAndLaterRowsAreTriedAgain) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);

  Create();
  WriteRow(1, 1);
  // Put a full disk behind the data file's descriptor, keeping the file.
  const int fd = DescriptorOf(path_);
  ASSERT_GE(fd, 0);
  const int file = ::dup(fd);
  ASSERT_GE(::dup2(full, fd), 0);

  const auto error = Raised([this] { WriteRow(2, 2); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 112);
  EXPECT_STREQ(error->what(), "I/O error 112");
  EXPECT_FALSE(Raised([this] { WriteRow(3, 3); }));  // fails again, silently
  EXPECT_TRUE(recorder_.Recording());

  ASSERT_GE(::dup2(file, fd), 0);  // space again
  EXPECT_FALSE(Raised([this] { WriteRow(4, 4); }));
  EXPECT_EQ(ReadBack(path_), kHeader + "1 1\r\n4 4\r\n");
  ::close(file);

  // The next recording reports its own failure.
  Create();
  ASSERT_GE(::dup2(full, DescriptorOf(path_)), 0);
  const auto again = Raised([this] { WriteRow(1, 0); });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code(), 112);
  ::close(full);
}

TEST_F(DataFileTest, FailedRowLeavesNoPartOfItInTheFile) {
  Create();
  // A file size limit three bytes past the header lets only "1 -" through.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(kHeader.size() + 3);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const auto error = Raised([this] { WriteRow(1, -128); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), files::kIoDiskFull) << "over the size limit is a full disk";
  EXPECT_EQ(error->Detail(), "File too large");
  EXPECT_EQ(ReadBack(path_), kHeader);
  WriteRow(2, 5);  // starts on a line of its own
  EXPECT_EQ(ReadBack(path_), kHeader + "2 5\r\n");
}

TEST_F(DataFileTest, PipeWithoutReaderNeitherHangsNorEndsTheProgram) {
  const QString fifo = dir_.filePath("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const auto noReader = Raised([&] { Create(fifo); });
  ASSERT_TRUE(noReader);
  EXPECT_EQ(noReader->code(), ENXIO);

  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Create(fifo);
  ::close(reader);  // the reader goes away mid-recording
  const auto gone = Raised([this] { WriteRow(1, 0); });
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->code(), EPIPE);
}

TEST_F(DataFileTest, RowWithNoFileOpenIsReportedOncePerRecording) {
  for (int recording = 0; recording < 2; ++recording) {
    Create();
    CloseDataFile();
    const auto error = Raised([this] { WriteRow(1, 0); });
    ASSERT_TRUE(error) << "recording " << recording;
    EXPECT_EQ(error->code(), 105);
    EXPECT_STREQ(error->what(), "I/O error 105");
    EXPECT_FALSE(Raised([this] { WriteRow(2, 0); }));
  }
  EXPECT_EQ(ReadBack(path_), kHeader);
}

TEST_F(DataFileTest, FailedCloseKeepsRecordingUntilALaterCloseCompletesIt) {
  Create();
  WriteRow(1, 9);
  const int fd = DescriptorOf(path_);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::close(fd), 0);  // the system loses the file behind the recorder's back

  const auto error = Raised([this] { CloseDataFile(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), EBADF);
  EXPECT_EQ(QString::fromStdString(error->what()), QString("I/O error %1").arg(EBADF));
  EXPECT_TRUE(recorder_.Recording());
  EXPECT_FALSE(Raised([this] { WriteRow(2, 0); }));  // already reported

  EXPECT_FALSE(Raised([this] { CloseDataFile(); }));
  EXPECT_FALSE(recorder_.Recording());
  EXPECT_EQ(ReadBack(path_), kHeader + "1 9\r\n");
}

}  // namespace
