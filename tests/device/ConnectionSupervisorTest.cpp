#include "device/ConnectionSupervisor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/NoInstrumentReason.h"
#include "device/Session.h"
#include "support/FakeDriver.h"

namespace {

using Calls = std::vector<std::string>;

using device::ConnectionEvent;

class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override { driver_ = &test_support::InstallFakeDriver(); }
  void TearDown() override { ftd2xx::InstallDriver(nullptr); }

  ConnectionEvent Tick() {
    driver_->calls.clear();
    last_ = supervisor_.Check(description_);
    return last_.event;
  }

  test_support::FakeDriver* driver_ = nullptr;
  std::vector<std::string> shown_;
  device::Session session_{[this](FT_STATUS, const std::string& m) { shown_.push_back(m); }};
  device::ConnectionSupervisor supervisor_{session_};
  std::string description_ = "USB <-> Serial";
  device::ConnectionCheck last_;
};

TEST_F(SupervisorTest, ConnectsAndConfiguresTheInstrument) {
  EXPECT_EQ(Tick(), ConnectionEvent::kConnected);
  EXPECT_TRUE(supervisor_.Connected());
  EXPECT_EQ(driver_->calls,
            (Calls{"ListDevices", "ListDevices", "OpenEx(USB <-> Serial)", "SetLatencyTimer(20)",
                   "SetBitMode(0,0)", "SetBitMode(20,1)", "SetBaudRate(27200)"}));
  EXPECT_EQ(session_.BaudRate(), 27200);
  EXPECT_FALSE(session_.ErrorReportEnabled());

  EXPECT_EQ(Tick(), ConnectionEvent::kNone) << "still attached: nothing happens";
  EXPECT_EQ(driver_->calls, Calls{"ListDevices"});
}

TEST_F(SupervisorTest, FollowsTheInstrumentInAndOut) {
  struct Step {
    std::uint32_t attached;
    std::string description;
    bool connectedAfter;
    ConnectionEvent event;
  };
  const std::vector<Step> steps = {
      {0, "USB <-> Serial", false, ConnectionEvent::kNotConnected},
      {0, "USB <-> Serial", false, ConnectionEvent::kNotConnected},
      {1, "Another chip", false, ConnectionEvent::kNotConnected},
      {1, "USB <-> Serial", true, ConnectionEvent::kConnected},
      {1, "Another chip", true, ConnectionEvent::kNone},  // waits for a reconnection
      {0, "Another chip", false, ConnectionEvent::kNotConnected},
      {1, "USB <-> Serial", true, ConnectionEvent::kConnected},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    driver_->deviceCount = steps[i].attached;
    description_ = steps[i].description;
    EXPECT_EQ(Tick(), steps[i].event) << "step " << i;
    EXPECT_EQ(supervisor_.Connected(), steps[i].connectedAfter) << "step " << i;
    EXPECT_EQ(last_.reason.empty(), steps[i].event != ConnectionEvent::kNotConnected)
        << "step " << i << ": a reason comes with every failure, and only then";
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
  EXPECT_FALSE(supervisor_.Connected());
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
  EXPECT_EQ(Tick(), ConnectionEvent::kConnected);
  EXPECT_TRUE(supervisor_.Connected());
  EXPECT_TRUE(shown_.empty());
}

// A failed attempt says why, from what is attached; the description as the
// open used it, at most 49 characters.
TEST_F(SupervisorTest, AFailedAttemptSaysWhy) {
  driver_->deviceCount = 0;
  Tick();
  EXPECT_EQ(last_.reason, device::kNoDeviceReason);

  driver_->deviceCount = 1;
  driver_->description = "FT232R USB UART";
  description_ = std::string(60, 'x');
  EXPECT_EQ(Tick(), ConnectionEvent::kNotConnected);
  EXPECT_EQ(driver_->calls.back(), "ListDeviceInfo");
  EXPECT_EQ(last_.reason,
            "Device ID \"" + std::string(49, 'x') + "\" not found; attached: \"FT232R USB UART\"");
}

}  // namespace
