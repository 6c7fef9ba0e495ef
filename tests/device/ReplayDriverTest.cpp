#include "device/ReplayDriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ftd2xx::ReplayDriver;

class ReplayDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarvix-replay-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteCapture(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  std::unique_ptr<ftd2xx::OpenDevice> OpenCapture(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    driver_ = ReplayDriver::Open(WriteCapture("capture.bin", bytes), error);
    EXPECT_NE(driver_, nullptr) << error;
    std::unique_ptr<ftd2xx::OpenDevice> port;
    if (driver_) {
      EXPECT_EQ(driver_->OpenByDescription("USB <-> Serial", port), FT_OK);
    }
    return port;
  }

  fs::path dir_;
  std::unique_ptr<ReplayDriver> driver_;
};

TEST_F(ReplayDriverTest, ReadsWalkThroughTheCaptureAndWrapAround) {
  const std::vector<std::uint8_t> capture = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  auto port = OpenCapture(capture);
  ASSERT_NE(port, nullptr);
  std::size_t next = 0;  // index into the endless repetition of the capture
  for (std::uint32_t count : {4u, 4u, 4u, 23u}) {
    // Writes are taken and dropped; they do not move the read position.
    const std::uint8_t pattern[3] = {0xFF, 0xEF, 0xEB};
    std::uint32_t moved = 0;
    EXPECT_EQ(port->Write(pattern, 3, moved), FT_OK);
    EXPECT_EQ(moved, 3u);

    std::vector<std::uint8_t> read(count);
    ASSERT_EQ(port->Read(read.data(), count, moved), FT_OK);
    ASSERT_EQ(moved, count);
    for (std::uint8_t b : read) EXPECT_EQ(b, capture[next++ % capture.size()]);
  }

  // A new open plays from the start again.
  port.reset();
  ASSERT_EQ(driver_->OpenByDescription("USB <-> Serial", port), FT_OK);
  std::uint8_t b = 0;
  std::uint32_t moved = 0;
  ASSERT_EQ(port->Read(&b, 1, moved), FT_OK);
  EXPECT_EQ(b, capture[0]);
}

TEST_F(ReplayDriverTest, OpensOnlyByItsDescriptionAndOnlyOnce) {
  auto port = OpenCapture({1, 2, 3});
  ASSERT_NE(port, nullptr);
  std::uint32_t count = 0;
  EXPECT_EQ(driver_->CountDevices(count), FT_OK);
  EXPECT_EQ(count, 1u);
  std::unique_ptr<ftd2xx::OpenDevice> other;
  EXPECT_EQ(driver_->OpenByDescription("USB <-> Serial", other), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(port->Close(), FT_OK);
  EXPECT_EQ(driver_->OpenByDescription("FT232R USB UART", other), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(driver_->OpenByDescription("", other), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(driver_->OpenByDescription("USB <-> Serial", other), FT_OK);
}

TEST_F(ReplayDriverTest, RefusesUnusableCapturesWithTheReason) {
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {(dir_ / "missing.bin").string(), "No such file or directory"},
      {WriteCapture("empty.bin", {}), "the file is empty"},
      {dir_.string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ReplayDriver::Open(c.path, error), nullptr) << c.path;
    EXPECT_EQ(error, "Cannot read replay file \"" + c.path + "\": " + c.reason);
  }
}

// A capture of exactly the limit is played; one byte more is refused. The
// files are sparse, so only the accepted one takes memory.
TEST_F(ReplayDriverTest, ACaptureOfExactlyTheLimitIsAcceptedAndOneByteMoreIsNot) {
  const auto sized = [&](const std::string& name, std::uint64_t bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).put('\x2a');
    fs::resize_file(path, bytes);
    return path.string();
  };
  std::string error;
  auto driver = ReplayDriver::Open(sized("limit.bin", ftd2xx::kMaxReplayBytes), error);
  ASSERT_NE(driver, nullptr) << error;
  std::unique_ptr<ftd2xx::OpenDevice> port;
  ASSERT_EQ(driver->OpenByDescription("USB <-> Serial", port), FT_OK);
  std::uint8_t first[2] = {};
  std::uint32_t received = 0;
  EXPECT_EQ(port->Read(first, 2, received), FT_OK);
  EXPECT_EQ(first[0], 0x2a);
  EXPECT_EQ(first[1], 0);
  port.reset();
  driver.reset();

  const std::string over = sized("over.bin", ftd2xx::kMaxReplayBytes + 1);
  EXPECT_EQ(ReplayDriver::Open(over, error), nullptr);
  EXPECT_EQ(error, "Cannot read replay file \"" + over + "\": the file is larger than 256 MiB");
}

}  // namespace
