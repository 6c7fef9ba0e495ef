#include "files/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarvix-output-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "out.txt").string();
    std::ofstream(path_) << "what was there";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(OutputFileTest, AFileNobodyHoldsIsLockedThenEmptied) {
  const files::OutputFile file = files::OpenForWriting(path_.c_str());
  ASSERT_GE(file.fd, 0) << file.error;
  EXPECT_TRUE(file.regular);
  EXPECT_EQ(Contents(), "");
  const files::OutputFile second = files::OpenForWriting(path_.c_str());
  EXPECT_EQ(second.fd, -1) << "the lock is held while the file is open";
  EXPECT_EQ(second.error, EWOULDBLOCK);
  ::close(file.fd);
  const files::OutputFile after = files::OpenForWriting(path_.c_str());
  EXPECT_GE(after.fd, 0) << "closing lets it go";
  ::close(after.fd);
}

// A file that another program holds locked is refused before anything in it
// changes; so is one another descriptor of this process holds.
TEST_F(OutputFileTest, AFileAnotherWriterHoldsIsRefusedAndLeftAsItWas) {
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    char byte = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');
  const files::OutputFile file = files::OpenForWriting(path_.c_str());
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(file.error, EWOULDBLOCK);
  EXPECT_EQ(Contents(), "what was there");
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (const int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(OutputFileTest, AFileThatCannotBeMadeGivesTheSystemsReason) {
  const files::OutputFile missing =
      files::OpenForWriting((dir_ / "no" / "such.txt").string().c_str());
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, ENOENT);
  const files::OutputFile folder = files::OpenForWriting(dir_.string().c_str());
  EXPECT_EQ(folder.error, EISDIR);
}

}  // namespace
