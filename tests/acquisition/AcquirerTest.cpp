#include "acquisition/Acquirer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeDriver.h"
#include "support/Frames.h"
#include "support/Gate.h"

namespace {

using acquisition::AcquisitionResult;
using acquisition::ConnectionResult;
using acquisition::DeviceError;
using acquisition::FrameResult;
using device::ConnectionEvent;
using Calls = std::vector<std::string>;
using test_support::FramesOf;

constexpr auto kPatience = test_support::Gate::kPatience;

class AcquirerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = &test_support::InstallFakeDriver();
    acquirer_ = std::make_unique<acquisition::Acquirer>([this] {
      const std::lock_guard lock(noticeMutex_);
      ++notices_;
      noticed_.notify_all();
    });
  }
  void TearDown() override {
    gate_.Open();
    acquirer_.reset();
    ftd2xx::InstallDriver(nullptr);
  }

  // Waits until `count` results have arrived in all (at most kPatience) and
  // returns them all.
  const std::vector<AcquisitionResult>& WaitForResults(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      for (auto& result : acquirer_->TakeResults()) taken_.push_back(std::move(result));
      if (taken_.size() >= count) break;
      std::unique_lock lock(noticeMutex_);
      const int seen = notices_;
      if (!noticed_.wait_until(lock, deadline, [&] { return notices_ != seen; })) {
        // One more look: a result may have come between taking and waiting.
        lock.unlock();
        for (auto& result : acquirer_->TakeResults()) taken_.push_back(std::move(result));
        break;
      }
    }
    EXPECT_GE(taken_.size(), count) << "results did not arrive in time";
    return taken_;
  }

  template <typename T>
  const T* ResultAt(std::size_t index) {
    WaitForResults(index + 1);
    return index < taken_.size() ? std::get_if<T>(&taken_[index]) : nullptr;
  }

  void Connect() {
    acquirer_->CheckConnection("USB <-> Serial");
    const auto* connected = ResultAt<ConnectionResult>(taken_.size());
    ASSERT_NE(connected, nullptr);
    ASSERT_EQ(connected->event, ConnectionEvent::kConnected);
    driver_->calls.clear();
  }

  // Holds every read of the acquisition thread at the gate.
  void SlowReads() {
    driver_->beforeCall = [this](const std::string& operation) {
      if (operation == "Read") gate_.Hold();
    };
  }

  test_support::FakeDriver* driver_ = nullptr;
  std::unique_ptr<acquisition::Acquirer> acquirer_;
  std::vector<AcquisitionResult> taken_;
  std::mutex noticeMutex_;
  std::condition_variable noticed_;
  int notices_ = 0;
  test_support::Gate gate_;
};

TEST_F(AcquirerTest, AFrameIsRequestedAndDelivered) {
  Connect();
  std::vector<std::uint8_t> codes(400, 90);
  codes[1] = 200;
  driver_->readStream = FramesOf(codes);
  const std::uint64_t ticket = acquirer_->RequestFrame(-10);
  const auto* result = ResultAt<FrameResult>(1);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->ticket, ticket);
  ASSERT_TRUE(result->frame.has_value());
  EXPECT_EQ(result->frame->decodedCount, 400u);
  EXPECT_EQ(result->frame->samples[0], 100) << "90 less a zero adjustment of -10";
  EXPECT_EQ(result->frame->samples[1], 210);
  EXPECT_EQ(result->frame->baudRate, 27200);
  EXPECT_FALSE(acquirer_->IsAbandoned(ticket));
  EXPECT_EQ(driver_->calls, (Calls{"Purge(1)", "Purge(2)", "Write(32640)", "Read(5440)",
                                   "Read(5440)", "Read(5440)"}));
  EXPECT_EQ(driver_->lastWrite.size(), 32640u);
  EXPECT_EQ(driver_->lastWrite[0], 0xFF) << "the clock pattern is built before the first cycle";
}

// The raw pin states come with a frame only when asked for, and only from a
// cycle whose read returned all of them.
TEST_F(AcquirerTest, AFrameCarriesItsRawPinStatesWhenAskedAndTheReadIsWhole) {
  Connect();
  std::vector<std::uint8_t> whole = FramesOf(std::vector<std::uint8_t>(900, 60));
  whole.resize(32768, 0x10);
  whole.back() = 0x7E;
  struct Case {
    std::vector<std::uint8_t> stream;
    bool keep;
    bool expectPinStates;
  };
  const std::vector<Case> cases = {
      {whole, true, true},
      {whole, false, false},
      {FramesOf(std::vector<std::uint8_t>(400, 60)), true, false},  // the read comes back short
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    driver_->readStream = cases[i].stream;
    acquirer_->RequestFrame(0, cases[i].keep);
    const auto* result = ResultAt<FrameResult>(1 + i);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->frame.has_value());
    EXPECT_EQ(result->frame->samples[3], 60);
    if (cases[i].expectPinStates) {
      EXPECT_EQ(result->frame->pinStates, cases[i].stream);
    } else {
      EXPECT_TRUE(result->frame->pinStates.empty());
    }
  }
}

TEST_F(AcquirerTest, WithoutAConnectionAFrameRequestIsAnsweredEmpty) {
  const std::uint64_t ticket = acquirer_->RequestFrame(0);
  const auto* result = ResultAt<FrameResult>(0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->ticket, ticket);
  EXPECT_FALSE(result->frame.has_value());
  EXPECT_TRUE(driver_->calls.empty()) << "no device was touched";
}

TEST_F(AcquirerTest, FailuresBeforeTheFirstCheckAreReportedThenSilent) {
  acquirer_->SetTimeBase(2720);  // no device open yet
  const auto* error = ResultAt<DeviceError>(0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->status, FT_INVALID_HANDLE);
  EXPECT_EQ(error->message, "FT_SetBaudRate - Invalid Handle...");

  driver_->deviceCount = 0;
  acquirer_->CheckConnection("USB <-> Serial");
  const auto* outcome = ResultAt<ConnectionResult>(1);
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->event, ConnectionEvent::kNotConnected);
  acquirer_->SetTimeBase(5440);
  acquirer_->CheckConnection("USB <-> Serial");
  WaitForResults(3);
  EXPECT_EQ(taken_.size(), 3u) << "the second failure is silent";
}

// A slow read: the frame in flight is abandoned between two chunks, and the
// time base applies right after it.
TEST_F(AcquirerTest, ATimeBaseChangeAbandonsTheTransferAtItsNextChunk) {
  Connect();
  SlowReads();
  driver_->readStream.assign(32768, 0x04);
  const std::uint64_t ticket = acquirer_->RequestFrame(0);
  ASSERT_TRUE(gate_.WaitUntilHeld());
  acquirer_->AbandonFrames();
  acquirer_->SetTimeBase(2720);
  gate_.Open();
  const auto* result = ResultAt<FrameResult>(1);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->ticket, ticket);
  EXPECT_FALSE(result->frame.has_value()) << "the abandoned frame is dropped";
  EXPECT_TRUE(acquirer_->IsAbandoned(ticket));

  const std::uint64_t next = acquirer_->RequestFrame(0);
  EXPECT_FALSE(acquirer_->IsAbandoned(next));
  const auto* fresh = ResultAt<FrameResult>(2);
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->frame.has_value());
  EXPECT_EQ(fresh->frame->baudRate, 2720);
  const Calls expected = {"Purge(1)",          "Purge(2)", "Write(32640)", "Read(5440)",
                          "SetBaudRate(2720)", "Purge(1)", "Purge(2)",     "Write(32640)"};
  ASSERT_GE(driver_->calls.size(), expected.size());
  EXPECT_EQ(Calls(driver_->calls.begin(), driver_->calls.begin() + 8), expected);
  EXPECT_EQ(driver_->calls[8], "Read(544)") << "50 ms at the new rate";
}

TEST_F(AcquirerTest, AFrameNotStartedYetIsSkippedOnceAbandoned) {
  Connect();
  SlowReads();
  driver_->readStream.assign(32768, 0x04);
  acquirer_->RequestFrame(0);
  ASSERT_TRUE(gate_.WaitUntilHeld());
  const std::uint64_t queued = acquirer_->RequestFrame(0);
  acquirer_->AbandonFrames();
  gate_.Open();
  const auto* second = ResultAt<FrameResult>(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ticket, queued);
  EXPECT_FALSE(second->frame.has_value());
  EXPECT_EQ(driver_->calls.size(), 4u) << "only the first cycle touched the device";
}

// Stopping (the window closing) mid-transfer: the thread leaves at the next
// chunk and closes the device it owns.
TEST_F(AcquirerTest, StoppingMidTransferEndsAtTheNextChunkAndReleasesTheDevice) {
  Connect();
  driver_->readStream.assign(32768, 0x04);
  driver_->beforeCall = [this](const std::string& operation) {
    if (operation != "Read") return;
    gate_.Hold();
  };
  acquirer_->RequestFrame(0);
  ASSERT_TRUE(gate_.WaitUntilHeld());
  // The gate opens as the stop abandons the frame; the stop then waits for
  // the chunk that was in progress, and no more.
  std::thread opener([this] {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!acquirer_->IsAbandoned(1) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    gate_.Open();
  });
  acquirer_->Stop();
  opener.join();
  EXPECT_EQ(driver_->calls, (Calls{"Purge(1)", "Purge(2)", "Write(32640)", "Read(5440)", "Close"}));
  acquirer_->RequestFrame(0);  // ignored once stopped
  acquirer_->CheckConnection("USB <-> Serial");
  EXPECT_EQ(driver_->calls.size(), 5u);
}

// A device that fails partway through a cycle (unplugged, or an I/O error)
// ends in the disconnect path: the frame read so far is shown, the device is
// closed, and the next check finds it again once it is back.
TEST_F(AcquirerTest, ADeviceFailingMidCycleIsClosedAndFoundAgain) {
  for (const std::string step : {"Purge", "Write", "Read"}) {
    Connect();
    driver_->readStream = FramesOf(std::vector<std::uint8_t>(100, 120));
    driver_->statuses = {{step, FT_IO_ERROR}};
    acquirer_->RequestFrame(0);
    const std::size_t first = taken_.size();
    const auto* frame = ResultAt<FrameResult>(first);
    ASSERT_NE(frame, nullptr) << step;
    ASSERT_TRUE(frame->frame.has_value()) << step;
    EXPECT_EQ(frame->frame->samples[0], 120) << step;
    const auto* dropped = ResultAt<ConnectionResult>(first + 1);
    ASSERT_NE(dropped, nullptr) << step;
    EXPECT_EQ(dropped->event, ConnectionEvent::kNotConnected) << step;
    EXPECT_EQ(driver_->calls.back(), "Close") << step;
    driver_->statuses.clear();

    // Unplugged: the check finds nothing; plugged back: it connects again.
    driver_->deviceCount = 0;
    acquirer_->CheckConnection("USB <-> Serial");
    const auto* missing = ResultAt<ConnectionResult>(first + 2);
    ASSERT_NE(missing, nullptr) << step;
    EXPECT_EQ(missing->event, ConnectionEvent::kNotConnected) << step;
    driver_->deviceCount = 1;
  }
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(100, 77));
  acquirer_->RequestFrame(0);
  const auto* back = ResultAt<FrameResult>(taken_.size());
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->frame.has_value());
  EXPECT_EQ(back->frame->samples[0], 77) << "the trace comes back";
}

TEST_F(AcquirerTest, ChecksWaitingInTheQueueCollapseIntoOne) {
  Connect();
  SlowReads();
  driver_->readStream.assign(32768, 0x04);
  acquirer_->RequestFrame(0);
  ASSERT_TRUE(gate_.WaitUntilHeld());
  driver_->deviceCount = 0;
  for (int i = 0; i < 3; ++i) acquirer_->CheckConnection("USB <-> Serial");
  gate_.Open();
  const auto* outcome = ResultAt<ConnectionResult>(2);
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->event, ConnectionEvent::kNotConnected);
  const auto counts = std::count(driver_->calls.begin(), driver_->calls.end(), "ListDevices");
  EXPECT_EQ(counts, 1);
}

}  // namespace
