/*
 * Checks how ReadPasswordFile turns a file into either a password, possibly with a warning, or an
 * error text. The fixture gives each test its own temporary folder, where the helpers create an
 * input and return its path for the reader. The tests cover file modes, line ends, the length
 * limit and inputs that hold no usable password.
 */
#include "publish/PasswordFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class PasswordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char folder[] = "/tmp/tarvix-password-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string Fifo(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  std::string folder_;
};

// As ssh does for a key, a file that others than its owner may read gives a
// warning with its mode; the password is used all the same.
TEST_F(PasswordFileTest, AFileOthersMayReadIsUsedWithAWarning) {
  // Only the read bits for group and others matter: 0620 lets the group write and gives no
  // warning, while 0640 and 0604 each set one read bit and do.
  const std::vector<std::pair<mode_t, std::string>> cases = {
      {0600, ""},
      {0400, ""},
      {0620, ""},
      {0640, "it may be read by other users (mode 0640): chmod 600 it"},
      {0604, "it may be read by other users (mode 0604): chmod 600 it"},
      {0644, "it may be read by other users (mode 0644): chmod 600 it"},
  };
  for (const auto& [mode, warning] : cases) {
    // Each mode gets its own file name, because a file already set to 0400 could not be opened for
    // writing again by an ordinary user.
    const std::string path = Write(std::to_string(mode) + ".p", "s3cret\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const publish::PasswordFile read = publish::ReadPasswordFile(path);
    // Fatal on purpose: the next line dereferences the optional.
    ASSERT_TRUE(read.password.has_value()) << read.error;
    EXPECT_EQ(read.password->View(), "s3cret");
    EXPECT_EQ(read.warning, warning) << std::oct << mode;
  }
}

TEST_F(PasswordFileTest, TheFilesOneLineWithoutItsLineEnd) {
  // One line end is taken off, LF or CR LF, and spaces stay part of the password. The last case is
  // the longest password accepted, 65535 bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"s3cret", "s3cret"},
      {"s3cret\n", "s3cret"},
      {"s3cret\r\n", "s3cret"},
      {" with spaces \n", " with spaces "},
      {std::string(65535, 'p'), std::string(65535, 'p')},
  };
  for (const auto& [bytes, password] : cases) {
    const publish::PasswordFile read = publish::ReadPasswordFile(Write("p", bytes));
    ASSERT_TRUE(read.password.has_value()) << read.error;
    EXPECT_EQ(read.password->View(), password);
  }
}

TEST_F(PasswordFileTest, AFileWithoutAUsablePasswordIsRefusedWithTheReason) {
  std::filesystem::create_directory(folder_ + "/folder");
  // The length given for the NUL case keeps all three bytes, where the literal alone would end at
  // "a". 65536 bytes is one more than the limit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Write("empty", ""), "it is empty"},
      {Write("newline", "\n"), "it is empty"},
      {Write("two", "one\ntwo\n"), "it holds more than one line"},
      {Write("nul", std::string("a\0b", 3)), "it holds a NUL byte"},
      {Write("long", std::string(65536, 'p')), "it is longer than MQTT allows (65535 bytes)"},
      {Write("huge", std::string(1 << 20, 'p')), "it is longer than MQTT allows (65535 bytes)"},
      {folder_ + "/missing", "No such file or directory"},
      {folder_ + "/folder", "Is a directory"},
      // Refused at once: a FIFO without a writer would wait for one.
      {Fifo("fifo"), "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
  };
  for (const auto& [path, error] : cases) {
    const publish::PasswordFile read = publish::ReadPasswordFile(path);
    EXPECT_FALSE(read.password.has_value()) << path;
    EXPECT_EQ(read.error, error) << path;
  }
}

}  // namespace
