#include "files/CaptureWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/CaptureFile.h"
#include "files/OutputFile.h"
#include "support/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::CaptureHeader;
using test_support::Joined;

class CaptureWriterTest : public test_support::ScratchFolderTest {
 protected:
  CaptureWriterTest() : ScratchFolderTest("tarvix-capture-writer-") {}
};

TEST_F(CaptureWriterTest, TheWriterPutsTheHeaderAndEachFrameOnDiskAtOnce) {
  const std::string path = (dir_ / "c.bin").string();
  int error = -1;
  auto writer = files::CaptureWriter::Create(path, {4, 5440}, error);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Read(path), CaptureHeader(1, 4, 5440));
  EXPECT_EQ(writer->AppendFrame(Bytes{1, 2, 3, 4}), 0);
  EXPECT_EQ(Read(path), Joined(CaptureHeader(1, 4, 5440), {1, 2, 3, 4})) << "before the close";
  EXPECT_EQ(writer->AppendFrame(Bytes{1, 2, 3}), EINVAL) << "a frame of another length";
  EXPECT_EQ(writer->AppendFrame(Bytes{5, 6, 7, 8}), 0);
  EXPECT_EQ(writer->FramesWritten(), 2u);
  EXPECT_EQ(writer->Close(), 0);
  EXPECT_EQ(Read(path), Joined(CaptureHeader(1, 4, 5440), {1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(CaptureWriterTest, AFileThatCannotBeMadeGivesTheSystemsReason) {
  struct Case {
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {(dir_ / "missing" / "c.bin").string(), ENOENT},
      {dir_.string(), EISDIR},
      {"", ENOENT},
      {"/dev/full", ENOSPC},  // the header cannot be written
  };
  for (const Case& c : cases) {
    if (c.path == "/dev/full" && !fs::exists(c.path)) continue;
    int error = 0;
    EXPECT_EQ(files::CaptureWriter::Create(c.path, {4, 27200}, error), nullptr) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST_F(CaptureWriterTest, AFileThatNeverGotItsHeaderIsRemoved) {
  const std::string path = (dir_ / "c.bin").string();
  for (const rlim_t limit : {rlim_t{0}, rlim_t{device::kCaptureHeaderBytes - 1}}) {
    SCOPED_TRACE(limit);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    int error = 0;
    const auto writer = files::CaptureWriter::Create(path, {4, 27200}, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(CaptureWriterTest, CloseAndRemoveTakesAwayOnlyItsOwnFile) {
  const std::string path = (dir_ / "c.bin").string();
  int error = 0;
  auto writer = files::CaptureWriter::Create(path, {4, 27200}, error);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->CloseAndRemove(path), 0);
  EXPECT_FALSE(fs::exists(path));

  writer = files::CaptureWriter::Create(path, {4, 27200}, error);
  ASSERT_NE(writer, nullptr);
  fs::rename(path, (dir_ / "moved.bin").string());
  Write("c.bin", {7, 7});  // another file under the name now
  EXPECT_EQ(writer->CloseAndRemove(path), 0);
  EXPECT_EQ(Read(path), (Bytes{7, 7})) << "not ours: left alone";
}

TEST_F(CaptureWriterTest, AFileAnotherWriterHoldsIsRefusedAndLeftAsItWas) {
  const std::string path = (dir_ / "held.txt").string();
  const Bytes rows = {'1', ' ', '5', '\r', '\n'};
  Write("held.txt", rows);
  const files::OutputFile holder = files::OpenForWriting(path.c_str());
  ASSERT_GE(holder.fd, 0);
  ASSERT_EQ(::write(holder.fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  int error = 0;
  EXPECT_EQ(files::CaptureWriter::Create(path, {4, 27200}, error), nullptr);
  EXPECT_EQ(error, EWOULDBLOCK);
  EXPECT_EQ(Read(path), rows);
  ::close(holder.fd);
}

TEST_F(CaptureWriterTest, AFrameThatFailsPartWayIsCutOff) {
  const std::string path = (dir_ / "c.bin").string();
  int error = 0;
  auto writer = files::CaptureWriter::Create(path, {8, 27200}, error);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->AppendFrame(Bytes(8, 1)), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(device::kCaptureHeaderBytes + 8 + 3);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const int failure = writer->AppendFrame(Bytes(8, 2));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, EFBIG);
  EXPECT_EQ(writer->FramesWritten(), 1u);
  EXPECT_EQ(writer->Close(), 0);
  EXPECT_EQ(Read(path), Joined(CaptureHeader(1, 8, 27200), Bytes(8, 1)));
}

}  // namespace
