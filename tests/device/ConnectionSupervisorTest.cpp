#include "device/ConnectionSupervisor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/InstrumentState.h"
#include "device/D2XXUnit.h"
#include "support/FakeDriver.h"

namespace {

using Calls = std::vector<std::string>;

// Stands in for the main window: the typed description, scope mode and the
// power buttons.
class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = &test_support::InstallFakeDriver();
    connection::Connected = false;
    d2xx::ErrorReportEnabled = true;
    d2xx::DeviceHandle = nullptr;
    d2xx::DeviceCount = 0;
    d2xx::BaudRate = 0;
    acquisition::VoltageMultiplier = 100;
    acquisition::Busy = true;
    d2xx::SetErrorBoxHook([this](const std::string& m) { shown_.push_back(m); });
    links_ = {[this] { return description_; }, [this] { events_.push_back("EnterScopeMode"); },
              [this](bool on) {
                events_.push_back(on ? "ON enabled and down" : "ON disabled, OFF down");
              }};
  }
  void TearDown() override { d2xx::SetErrorBoxHook(nullptr); }

  void Tick() {
    driver_->calls.clear();
    events_.clear();
    connection::Timer2Timer(links_);
  }

  test_support::FakeDriver* driver_ = nullptr;
  connection::SupervisorLinks links_;
  std::string description_ = "USB <-> Serial";
  std::vector<std::string> events_;
  std::vector<std::string> shown_;
};

TEST_F(SupervisorTest, ConnectsAndConfiguresTheInstrument) {
  Tick();
  EXPECT_TRUE(connection::Connected);
  EXPECT_EQ(driver_->calls,
            (Calls{"ListDevices", "ListDevices", "OpenEx(USB <-> Serial)", "SetLatencyTimer(20)",
                   "SetBitMode(0,0)", "SetBitMode(20,1)", "SetBaudRate(27200)"}));
  EXPECT_EQ(events_, (Calls{"EnterScopeMode", "ON enabled and down"}));
  EXPECT_EQ(d2xx::BaudRate, 27200);
  EXPECT_EQ(acquisition::VoltageMultiplier, 1);
  EXPECT_FALSE(acquisition::Busy);
  EXPECT_FALSE(d2xx::ErrorReportEnabled);

  Tick();  // still attached: nothing happens
  EXPECT_EQ(driver_->calls, Calls{"ListDevices"});
  EXPECT_TRUE(events_.empty());
}

TEST_F(SupervisorTest, FollowsTheInstrumentInAndOut) {
  struct Step {
    std::uint32_t attached;
    std::string description;
    bool connectedAfter;
    Calls events;
  };
  const std::vector<Step> steps = {
      {0, "USB <-> Serial", false, {"ON disabled, OFF down"}},
      {0, "USB <-> Serial", false, {"ON disabled, OFF down"}},
      {1, "Another chip", false, {"ON disabled, OFF down"}},
      {1, "USB <-> Serial", true, {"EnterScopeMode", "ON enabled and down"}},
      {1, "Another chip", true, {}},  // a new description waits for a reconnection
      {0, "Another chip", false, {"ON disabled, OFF down"}},
      {1, "USB <-> Serial", true, {"EnterScopeMode", "ON enabled and down"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    driver_->deviceCount = steps[i].attached;
    description_ = steps[i].description;
    Tick();
    EXPECT_EQ(connection::Connected, steps[i].connectedAfter) << "step " << i;
    EXPECT_EQ(events_, steps[i].events) << "step " << i;
  }
  EXPECT_TRUE(shown_.empty()) << "failures after the first tick are silent";
}

TEST_F(SupervisorTest, DisconnectionClosesTheOpenDevice) {
  Tick();
  driver_->deviceCount = 0;
  Tick();
  EXPECT_EQ(driver_->calls, (Calls{"ListDevices", "Close"}));
  driver_->deviceCount = 0;
  Tick();  // the close now names no open device and reaches none
  EXPECT_EQ(driver_->calls, Calls{"ListDevices"});
  EXPECT_FALSE(connection::Connected);
}

TEST_F(SupervisorTest, OnlyTheFirstTicksCountFailureIsShown) {
  driver_->statuses = {{"ListDevices", 4}};
  driver_->deviceCount = 0;
  Tick();
  Tick();
  EXPECT_EQ(shown_, Calls{"GetFTDeviceCount - General IO Error..."});
}

TEST_F(SupervisorTest, AFailedConfigurationStillConnects) {
  driver_->statuses = {{"SetLatencyTimer", 4}, {"SetBitMode", 4}, {"SetBaudRate", 4}};
  Tick();
  EXPECT_TRUE(connection::Connected);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
