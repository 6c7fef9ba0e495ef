#include "device/Session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/FakeDriver.h"

namespace {

using test_support::FakeDriver;
using test_support::InstallFakeDriver;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { driver_ = &InstallFakeDriver(); }
  void TearDown() override { ftd2xx::InstallDriver(nullptr); }

  void Open() {
    ASSERT_EQ(session_.OpenDeviceByDescription("USB <-> Serial"), FT_OK);
    driver_->calls.clear();
  }

  FakeDriver* driver_ = nullptr;
  std::vector<std::string> shown_;
  device::Session session_{
      [this](FT_STATUS, const std::string& message) { shown_.push_back(message); }};
};

TEST(D2XXStatusText, EveryStatusHasItsText) {
  const std::vector<std::pair<FT_STATUS, std::string>> table = {
      {1, "FT_Write - Invalid Handle..."},
      {2, "FT_Write - Device Not Found...."},
      {3, "FT_Write - Device Not Opened..."},
      {4, "FT_Write - General IO Error..."},
      {5, "FT_Write - Insufficient Resources..."},
      {6, "FT_Write - Invalid Parameter ..."},
      {7, "FT_Write - Invalid baud rate ..."},
      {8, "FT_Write Device not opened for erase  ..."},
      {9, "FT_Write Device not opened for write ..."},
      {10, "FT_Write - Failed to write ..."},
      {11, "FT_Write - EEPROM read Failed ..."},
      {12, "FT_Write - EEPROM write failed ..."},
      {13, "FT_Write - EEPROM erase failed ..."},
      {14, "FT_Write - EEPROM not present ..."},
      {15, "FT_Write - EEPROM not programmed ..."},
      {16, "FT_Write - invalid Arguments ..."},
      {17, "FT_Write - other error  ..."},
  };
  for (const auto& [status, text] : table) {
    EXPECT_EQ(device::DeviceErrorMessage("FT_Write", status), text) << "status " << status;
  }
  const std::string unknown = device::DeviceErrorMessage("FT_Read", 4242);
  EXPECT_EQ(unknown.rfind("FT_Read ", 0), 0u);
  EXPECT_NE(unknown.find("4242"), std::string::npos);
}

TEST_F(SessionTest, LabelledOperationsShowFailuresOnlyWhileReportingIsOn) {
  struct Case {
    std::string driverCall;
    std::string label;
    std::function<FT_STATUS(device::Session&)> run;
  };
  const std::vector<Case> cases = {
      {"ListDevices", "GetFTDeviceCount", [](auto& s) { return s.GetFTDeviceCount(); }},
      {"Purge", "FT_Purge RX", [](auto& s) { return s.PurgeDeviceIn(); }},
      {"Purge", "FT_Purge TX", [](auto& s) { return s.PurgeDeviceOut(); }},
      {"SetBaudRate", "FT_SetBaudRate", [](auto& s) { return s.SetDeviceBaudRate(); }},
      {"Write", "FT_Write",
       [](auto& s) {
         s.WriteDeviceBuffer(16);
         return s.LastIoStatus();
       }},
      {"Read", "FT_Read",
       [](auto& s) {
         s.ReadDeviceBuffer(16);
         return s.LastIoStatus();
       }},
      {"Close", "FT_Close", [](auto& s) { return s.CloseDevice(); }},
  };
  for (const auto& c : cases) {
    Open();
    shown_.clear();
    driver_->statuses = {{c.driverCall, 8}};
    EXPECT_EQ(c.run(session_), 8u) << c.label;
    EXPECT_EQ(shown_, std::vector<std::string>{c.label + " Device not opened for erase  ..."});
    driver_->statuses.clear();
    session_.CloseDevice();
  }
  // Once switched off, reports stay off; the statuses still come back.
  device::Session quiet{[this](FT_STATUS, const std::string& m) { shown_.push_back(m); }};
  quiet.DisableErrorReports();
  for (const auto& c : cases) {
    ASSERT_EQ(quiet.OpenDeviceByDescription("USB <-> Serial"), FT_OK);
    shown_.clear();
    driver_->statuses = {{c.driverCall, 8}};
    EXPECT_EQ(c.run(quiet), 8u) << c.label;
    EXPECT_TRUE(shown_.empty()) << c.label;
    driver_->statuses.clear();
    quiet.CloseDevice();
  }
}

TEST_F(SessionTest, WithoutASinkFailuresGoToStderr) {
  device::Session plain;
  testing::internal::CaptureStderr();
  plain.CloseDevice();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: FT_Close - Invalid Handle...\n");
}

TEST_F(SessionTest, UnlabelledOperationsNeverShowAFailure) {
  Open();
  driver_->statuses = {{"SetLatencyTimer", 4}, {"SetBitMode", 4}, {"OpenEx", 2}};
  EXPECT_EQ(session_.SetDeviceLatencyTimer(20), 4u);
  EXPECT_EQ(session_.SetDeviceBitMode(0x14, 1), 4u);
  EXPECT_EQ(session_.OpenDeviceByDescription("USB <-> Serial"), 2u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SessionTest, SuccessShowsNothing) {
  Open();
  EXPECT_EQ(session_.PurgeDeviceIn(), FT_OK);
  EXPECT_EQ(session_.GetFTDeviceCount(), FT_OK);
  EXPECT_EQ(session_.DeviceCount(), 1u);
  session_.ReportDeviceError("FT_Close", 0);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SessionTest, DescriptionIsCappedAt49Bytes) {
  const std::string longText(60, 'x');
  session_.OpenDeviceByDescription(longText);
  session_.OpenDeviceByDescription("");
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"OpenEx(" + std::string(49, 'x') + ")", "OpenEx()"}));
  EXPECT_STREQ(session_.DeviceDescription(), "");
}

TEST_F(SessionTest, TransfersKeepTheirStatusUntilTheNextTransfer) {
  Open();
  driver_->readStream = {1, 2, 3};
  driver_->statuses = {{"Read", 4}};
  EXPECT_EQ(session_.ReadDeviceBuffer(3), 3u);
  EXPECT_EQ(session_.LastIoStatus(), 4u);
  driver_->statuses.clear();
  EXPECT_EQ(session_.WriteDeviceBuffer(32640), 32640u);
  EXPECT_EQ(session_.LastIoStatus(), FT_OK);
  EXPECT_EQ(session_.InBuffer()[2], 3);
}

TEST_F(SessionTest, OutOfRangeTransferCountsNeverReachTheDriver) {
  Open();
  EXPECT_EQ(session_.WriteDeviceBuffer(32769), 0u);
  EXPECT_EQ(session_.LastIoStatus(), FT_INVALID_PARAMETER);
  EXPECT_EQ(session_.ReadDeviceBuffer(-1), 0u);
  EXPECT_EQ(session_.LastIoStatus(), FT_INVALID_PARAMETER);
  EXPECT_EQ(session_.ReadDeviceBuffer(1048577), 0u);
  EXPECT_TRUE(driver_->calls.empty());
}

TEST_F(SessionTest, CallsWithoutAnOpenDeviceReturnInvalidHandleAndReachNoDevice) {
  Open();
  EXPECT_EQ(session_.CloseDevice(), FT_OK);
  driver_->calls.clear();
  session_.SetTimeBase(54400);
  EXPECT_EQ(session_.BaudRate(), 54400);
  EXPECT_EQ(session_.CloseDevice(), FT_INVALID_HANDLE);
  EXPECT_EQ(session_.PurgeDeviceIn(), FT_INVALID_HANDLE);
  EXPECT_EQ(session_.SetDeviceBitMode(0x14, 1), FT_INVALID_HANDLE);
  EXPECT_TRUE(driver_->calls.empty());
  EXPECT_EQ(shown_, (std::vector<std::string>{"FT_SetBaudRate - Invalid Handle...",
                                              "FT_Close - Invalid Handle...",
                                              "FT_Purge RX - Invalid Handle..."}));
}

TEST_F(SessionTest, OperationsPassTheirArgumentsInOrder) {
  Open();
  session_.SetDeviceLatencyTimer(20);
  session_.SetDeviceBitMode(0x00, 0);
  session_.SetDeviceBitMode(0x14, 1);
  session_.SetTimeBase(27200);
  session_.PurgeDeviceIn();
  session_.PurgeDeviceOut();
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"SetLatencyTimer(20)", "SetBitMode(0,0)", "SetBitMode(20,1)",
                                      "SetBaudRate(27200)", "Purge(1)", "Purge(2)"}));
}

// --- Reads in chunks --------------------------------------------------------

TEST(ReadChunkBytes, HoldFiftyMillisecondsOfTheChipsData) {
  // 4 bytes per second per baud in bit-bang mode: 50 ms is baud / 5 bytes;
  // no rate set yet is the chip's power-up rate, 9600 baud.
  const std::vector<std::pair<std::int32_t, std::uint32_t>> table = {
      {2720, 544},    {5440, 1088}, {9065, 1813}, {27200, 5440}, {54400, 10880},
      {90666, 18133}, {1, 1},       {0, 1920},    {-5, 1920},
  };
  for (const auto& [baud, bytes] : table) EXPECT_EQ(device::ReadChunkBytes(baud), bytes) << baud;
}

TEST_F(SessionTest, AReadIsTakenInChunksOfFiftyMilliseconds) {
  Open();
  session_.SetTimeBase(27200);
  std::vector<std::uint8_t> stream(32768);
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 7);
  driver_->readStream = stream;
  driver_->calls.clear();
  EXPECT_EQ(session_.ReadDeviceBuffer(32768), 32768u);
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"Read(5440)", "Read(5440)", "Read(5440)", "Read(5440)",
                                      "Read(5440)", "Read(5440)", "Read(128)"}));
  const auto in = session_.InBuffer();
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), in.begin())) << "the chunks join up";
  EXPECT_EQ(session_.LastIoStatus(), FT_OK);
}

TEST_F(SessionTest, AReadEndsEarlyWhenAbandonedShortOrFailing) {
  struct Case {
    std::string name;
    std::size_t streamBytes;
    FT_STATUS readStatus;
    int abandonAfterChunks;  // -1: never
    std::uint32_t received;
    std::size_t chunksAsked;
    FT_STATUS status;
  };
  const std::vector<Case> cases = {
      {"abandoned before the first chunk", 32768, FT_OK, 0, 0, 0, FT_OK},
      {"abandoned after two chunks", 32768, FT_OK, 2, 10880, 2, FT_OK},
      {"the device stops delivering", 6000, FT_OK, -1, 6000, 2, FT_OK},
      {"a chunk fails", 32768, FT_IO_ERROR, -1, 5440, 1, FT_IO_ERROR},
  };
  for (const Case& c : cases) {
    Open();
    session_.SetTimeBase(27200);
    driver_->readStream.assign(c.streamBytes, 0x55);
    driver_->readPosition = 0;
    driver_->statuses = {{"Read", c.readStatus}};
    driver_->calls.clear();
    shown_.clear();
    int asked = 0;
    const auto abandoned = [&] {
      return c.abandonAfterChunks >= 0 && asked >= c.abandonAfterChunks;
    };
    driver_->beforeCall = [&](const std::string& operation) { asked += operation == "Read"; };
    EXPECT_EQ(session_.ReadDeviceBuffer(32768, abandoned), c.received) << c.name;
    EXPECT_EQ(driver_->calls.size(), c.chunksAsked) << c.name;
    EXPECT_EQ(session_.LastIoStatus(), c.status) << c.name;
    EXPECT_EQ(shown_.size(), c.status == FT_OK ? 0u : 1u) << c.name;
    driver_->beforeCall = nullptr;
    driver_->statuses.clear();
    session_.CloseDevice();
  }
}

}  // namespace
