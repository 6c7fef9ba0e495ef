#include "publish/PasswordFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class PasswordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tarvix-password-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string folder_;
};

TEST_F(PasswordFileTest, TheFilesOneLineWithoutItsLineEnd) {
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
    EXPECT_EQ(*read.password, password);
  }
}

TEST_F(PasswordFileTest, AFileWithoutAUsablePasswordIsRefusedWithTheReason) {
  std::filesystem::create_directory(folder_ + "/folder");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Write("empty", ""), "it is empty"},
      {Write("newline", "\n"), "it is empty"},
      {Write("two", "one\ntwo\n"), "it holds more than one line"},
      {Write("nul", std::string("a\0b", 3)), "it holds a NUL byte"},
      {Write("long", std::string(65536, 'p')), "it is longer than MQTT allows (65535 bytes)"},
      {Write("huge", std::string(1 << 20, 'p')), "it is longer than MQTT allows (65535 bytes)"},
      {folder_ + "/missing", "No such file or directory"},
      {folder_ + "/folder", "Is a directory"},
  };
  for (const auto& [path, error] : cases) {
    const publish::PasswordFile read = publish::ReadPasswordFile(path);
    EXPECT_FALSE(read.password.has_value()) << path;
    EXPECT_EQ(read.error, error) << path;
  }
}

}  // namespace
