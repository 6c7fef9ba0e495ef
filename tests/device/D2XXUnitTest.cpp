#include "device/D2XXUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/FakeDriver.h"

namespace {

using test_support::FakeDriver;
using test_support::InstallFakeDriver;

class D2XXUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = &InstallFakeDriver();
    d2xx::DeviceHandle = nullptr;
    d2xx::DeviceCount = 0;
    d2xx::BaudRate = 0;
    d2xx::LastIoStatus = FT_OK;
    d2xx::ErrorReportEnabled = true;
    d2xx::SetErrorBoxHook([this](const std::string& message) { shown_.push_back(message); });
  }
  void TearDown() override { d2xx::SetErrorBoxHook(nullptr); }

  void Open() {
    ASSERT_EQ(d2xx::OpenDeviceByDescription("USB <-> Serial"), FT_OK);
    driver_->calls.clear();
  }

  FakeDriver* driver_ = nullptr;
  std::vector<std::string> shown_;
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
    EXPECT_EQ(d2xx::DeviceErrorMessage("FT_Write", status), text) << "status " << status;
  }
  const std::string unknown = d2xx::DeviceErrorMessage("FT_Read", 4242);
  EXPECT_EQ(unknown.rfind("FT_Read ", 0), 0u);
  EXPECT_NE(unknown.find("4242"), std::string::npos);
}

TEST_F(D2XXUnitTest, LabelledOperationsShowFailuresOnlyWhileReportingIsOn) {
  struct Case {
    std::string driverCall;
    std::string label;
    std::function<FT_STATUS()> run;
  };
  const std::vector<Case> cases = {
      {"ListDevices", "GetFTDeviceCount", [] { return d2xx::GetFTDeviceCount(); }},
      {"Purge", "FT_Purge RX", [] { return d2xx::PurgeDeviceIn(); }},
      {"Purge", "FT_Purge TX", [] { return d2xx::PurgeDeviceOut(); }},
      {"SetBaudRate", "FT_SetBaudRate", [] { return d2xx::SetDeviceBaudRate(); }},
      {"Write", "FT_Write",
       [] {
         d2xx::WriteDeviceBuffer(16);
         return d2xx::LastIoStatus;
       }},
      {"Read", "FT_Read",
       [] {
         d2xx::ReadDeviceBuffer(16);
         return d2xx::LastIoStatus;
       }},
      {"Close", "FT_Close", [] { return d2xx::CloseDevice(); }},
  };
  for (bool reporting : {true, false}) {
    for (const auto& c : cases) {
      Open();
      shown_.clear();
      driver_->statuses = {{c.driverCall, 8}};
      d2xx::ErrorReportEnabled = reporting;
      EXPECT_EQ(c.run(), 8u) << c.label;
      if (reporting) {
        EXPECT_EQ(shown_, std::vector<std::string>{c.label + " Device not opened for erase  ..."});
      } else {
        EXPECT_TRUE(shown_.empty()) << c.label;
      }
      driver_->statuses.clear();
      d2xx::CloseDevice();
    }
  }
}

TEST_F(D2XXUnitTest, UnlabelledOperationsNeverShowAFailure) {
  Open();
  driver_->statuses = {{"SetLatencyTimer", 4}, {"SetBitMode", 4}, {"OpenEx", 2}};
  EXPECT_EQ(d2xx::SetDeviceLatencyTimer(20), 4u);
  EXPECT_EQ(d2xx::SetDeviceBitMode(0x14, 1), 4u);
  EXPECT_EQ(d2xx::OpenDeviceByDescription("USB <-> Serial"), 2u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(D2XXUnitTest, SuccessShowsNothing) {
  Open();
  EXPECT_EQ(d2xx::PurgeDeviceIn(), FT_OK);
  EXPECT_EQ(d2xx::GetFTDeviceCount(), FT_OK);
  EXPECT_EQ(d2xx::DeviceCount, 1u);
  d2xx::ReportDeviceError("FT_Close", 0);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(D2XXUnitTest, DescriptionIsCappedAt49Bytes) {
  const std::string longText(60, 'x');
  d2xx::OpenDeviceByDescription(longText);
  d2xx::OpenDeviceByDescription("");
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"OpenEx(" + std::string(49, 'x') + ")", "OpenEx()"}));
  EXPECT_STREQ(d2xx::DeviceDescription, "");
}

TEST_F(D2XXUnitTest, TransfersKeepTheirStatusUntilTheNextTransfer) {
  Open();
  driver_->readStream = {1, 2, 3};
  driver_->statuses = {{"Read", 4}};
  EXPECT_EQ(d2xx::ReadDeviceBuffer(3), 3u);
  EXPECT_EQ(d2xx::LastIoStatus, 4u);
  driver_->statuses.clear();
  EXPECT_EQ(d2xx::WriteDeviceBuffer(32640), 32640u);
  EXPECT_EQ(d2xx::LastIoStatus, FT_OK);
  EXPECT_EQ(d2xx::InBuffer[2], 3);
}

TEST_F(D2XXUnitTest, OutOfRangeTransferCountsNeverReachTheDriver) {
  Open();
  EXPECT_EQ(d2xx::WriteDeviceBuffer(32769), 0u);
  EXPECT_EQ(d2xx::LastIoStatus, FT_INVALID_PARAMETER);
  EXPECT_EQ(d2xx::ReadDeviceBuffer(-1), 0u);
  EXPECT_EQ(d2xx::LastIoStatus, FT_INVALID_PARAMETER);
  EXPECT_TRUE(driver_->calls.empty());
}

TEST_F(D2XXUnitTest, CallsWithoutAnOpenDeviceReturnInvalidHandleAndReachNoDevice) {
  Open();
  EXPECT_EQ(d2xx::CloseDevice(), FT_OK);
  driver_->calls.clear();
  d2xx::SetTimeBase(54400);
  EXPECT_EQ(d2xx::BaudRate, 54400);
  EXPECT_EQ(d2xx::CloseDevice(), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx::PurgeDeviceIn(), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx::SetDeviceBitMode(0x14, 1), FT_INVALID_HANDLE);
  EXPECT_TRUE(driver_->calls.empty());
  EXPECT_EQ(shown_, (std::vector<std::string>{"FT_SetBaudRate - Invalid Handle...",
                                              "FT_Close - Invalid Handle...",
                                              "FT_Purge RX - Invalid Handle..."}));
}

TEST_F(D2XXUnitTest, OperationsPassTheirArgumentsInOrder) {
  Open();
  d2xx::SetDeviceLatencyTimer(20);
  d2xx::SetDeviceBitMode(0x00, 0);
  d2xx::SetDeviceBitMode(0x14, 1);
  d2xx::SetTimeBase(27200);
  d2xx::PurgeDeviceIn();
  d2xx::PurgeDeviceOut();
  EXPECT_EQ(driver_->calls,
            (std::vector<std::string>{"SetLatencyTimer(20)", "SetBitMode(0,0)", "SetBitMode(20,1)",
                                      "SetBaudRate(27200)", "Purge(1)", "Purge(2)"}));
}

}  // namespace
