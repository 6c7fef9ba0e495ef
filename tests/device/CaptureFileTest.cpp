#include "device/CaptureFile.h"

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

#include "device/ReplayDriver.h"
#include "device/Session.h"
#include "support/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::CaptureHeader;
using test_support::Joined;

class CaptureFileTest : public test_support::ScratchFolderTest {
 protected:
  CaptureFileTest() : ScratchFolderTest("tarvix-capture-") {}
};

TEST_F(CaptureFileTest, TheHeaderIsTheMagicAndThreeLittleEndianNumbers) {
  const auto bytes = device::EncodeCaptureHeader({32768, 27200});
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()),
            (Bytes{'T', 'A', 'R',  'V',  'I', 'X', 'C',  'P',  1, 0,
                   0,   0,   0x00, 0x80, 0,   0,   0x40, 0x6A, 0, 0}));
  std::string error;
  const auto header = device::ParseCapture(Joined(CaptureHeader(1, 4, 90666), Bytes(8, 7)), error);
  ASSERT_TRUE(header.has_value()) << error;
  EXPECT_EQ(header->frameBytes, 4u);
  EXPECT_EQ(header->baudRate, 90666u);
  EXPECT_TRUE(device::HasCaptureMagic(CaptureHeader(1, 4, 1)));
  EXPECT_FALSE(device::HasCaptureMagic(Bytes{'T', 'A', 'R', 'V', 'I', 'X', 'C'}));
  EXPECT_FALSE(device::HasCaptureMagic(Bytes(32, 0x24)));
}

TEST_F(CaptureFileTest, AFaultyCaptureFileIsRefusedWithTheReason) {
  struct Case {
    Bytes file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {Bytes{'T', 'A', 'R', 'V', 'I', 'X', 'C', 'P', 1, 0},
       "the capture's header is cut short (10 of 20 bytes)"},
      {Joined(CaptureHeader(2, 4, 27200), Bytes(4)),
       "the capture is of format version 2; this Tarvix reads version 1"},
      {Joined(CaptureHeader(1, 0, 27200), Bytes(4)), "the capture's header gives frames of 0 bytes"},
      {Joined(CaptureHeader(1, 4, 0), Bytes(4)), "the capture's header gives no time base (baud rate 0)"},
      {Joined(CaptureHeader(1, 4, 0x80000000u), Bytes(4)),
       "the capture's header gives a baud rate of 2147483648, more than a time base can be"},
      {CaptureHeader(1, 4, 27200), "the capture holds no frame"},
      {Joined(CaptureHeader(1, 4, 27200), Bytes(10)),
       "the capture ends inside a frame: 10 bytes after the header are not a whole number of "
       "4-byte frames"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(device::ParseCapture(c.file, error).has_value()) << c.reason;
    EXPECT_EQ(error, c.reason);
    // The replay refuses it with the same reason, naming the file.
    const std::string path = Write("faulty.bin", c.file);
    EXPECT_EQ(ftd2xx::ReplayDriver::Open(path, error), nullptr);
    EXPECT_EQ(error, "Cannot read replay file \"" + path + "\": " + c.reason);
  }
}

// A file that did not get its whole header (a full disk at the start, here

// a file size limit) is no capture and is not left behind.

// A writer's file is removed only while its name still leads to it.

// A capture onto a file that another writer holds (a recording's data file)

// is refused before the file is touched.

// A frame that does not fit is cut off again: the file keeps its whole frames.

// Each cycle begins by purging the receive queue: a cycle whose read stopped

// inside a frame leaves the rest of it, and the next cycle reads the next

// frame whole. After the last frame the first comes again.

TEST_F(CaptureFileTest, ACaptureFilePlaysFrameForFrame) {
  const Bytes frames = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  std::string error;
  auto driver =
      ftd2xx::ReplayDriver::Open(Write("c.bin", Joined(CaptureHeader(1, 4, 27200), frames)), error);
  ASSERT_NE(driver, nullptr) << error;
  std::unique_ptr<ftd2xx::OpenDevice> port;
  ASSERT_EQ(driver->OpenByDescription("USB <-> Serial", port), FT_OK);

  struct Cycle {
    std::uint32_t readBytes;
    Bytes expected;
  };
  const std::vector<Cycle> cycles = {
      {4, {10, 11, 12, 13}},
      {2, {20, 21}},  // stops inside the second frame
      {4, {30, 31, 32, 33}},
      {6, {10, 11, 12, 13, 20, 21}},  // a longer read runs on into the next frame
      {4, {30, 31, 32, 33}},
  };
  for (const Cycle& cycle : cycles) {
    ASSERT_EQ(port->Purge(FT_PURGE_RX), FT_OK);
    ASSERT_EQ(port->Purge(FT_PURGE_TX), FT_OK);
    Bytes read(cycle.readBytes);
    std::uint32_t received = 0;
    ASSERT_EQ(port->Read(read.data(), cycle.readBytes, received), FT_OK);
    EXPECT_EQ(read, cycle.expected);
  }
}

// A capture file's frames were taken at the rate its header states: a

// session on it keeps that rate whatever time base it is given, so that its

// frames carry their true time. A plain stream states none and takes the rate

// given.

TEST_F(CaptureFileTest, ASessionOnACaptureFileKeepsTheCapturesRate) {
  struct Case {
    Bytes file;
    std::optional<std::uint32_t> fixed;
    std::int32_t afterSetting27200;
  };
  const std::vector<Case> cases = {
      {Joined(CaptureHeader(1, 4, 2720), Bytes(4)), 2720u, 2720},
      {Joined(CaptureHeader(1, 4, 90666), Bytes(4)), 90666u, 90666},
      {Bytes(8, 0x24), std::nullopt, 27200},
  };
  for (const Case& c : cases) {
    std::string error;
    auto driver = ftd2xx::ReplayDriver::Open(Write("rate.bin", c.file), error);
    ASSERT_NE(driver, nullptr) << error;
    EXPECT_EQ(driver->FixedBaudRate(), c.fixed);
    ftd2xx::InstallDriver(std::move(driver));
    device::Session session;
    EXPECT_EQ(session.OpenDeviceByDescription(ftd2xx::kInstrumentDescription), FT_OK);
    session.SetTimeBase(27200);
    EXPECT_EQ(session.BaudRate(), c.afterSetting27200);
    session.CloseDevice();
    // No device open: the rate given is kept, as before a connection.
    session.SetTimeBase(5440);
    EXPECT_EQ(session.BaudRate(), 5440);
    ftd2xx::InstallDriver(nullptr);
  }
}

// A plain stream is played as it is: a purge does not move it.

TEST_F(CaptureFileTest, APlainStreamIgnoresPurges) {
  std::string error;
  auto driver = ftd2xx::ReplayDriver::Open(Write("plain.bin", {1, 2, 3, 4, 5}), error);
  ASSERT_NE(driver, nullptr) << error;
  std::unique_ptr<ftd2xx::OpenDevice> port;
  ASSERT_EQ(driver->OpenByDescription("USB <-> Serial", port), FT_OK);
  Bytes read(2);
  std::uint32_t received = 0;
  ASSERT_EQ(port->Read(read.data(), 2, received), FT_OK);
  ASSERT_EQ(port->Purge(FT_PURGE_RX), FT_OK);
  ASSERT_EQ(port->Read(read.data(), 2, received), FT_OK);
  EXPECT_EQ(read, (Bytes{3, 4}));
}

}  // namespace
