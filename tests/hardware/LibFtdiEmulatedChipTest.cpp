// The libftdi1 backend with the real libftdi1, on the emulated FTDI chips of
// tests/usbemu: found and opened by description, configured, run through
// whole acquisition cycles on each chip type it drives (refused on the
// others), and through each fault the chip can be given.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/Acquirer.h"
#include "acquisition/AdcFrames.h"
#include "device/ConnectionSupervisor.h"
#include "device/ConverterPins.h"
#include "device/DeviceListing.h"
#include "device/FtdiChip.h"
#include "device/LibFtdiDriver.h"
#include "device/NoInstrumentReason.h"
#include "device/Session.h"
#include "usbemu/UsbEmulatorControl.h"

namespace {

using acquisition::AcquireSamples;
using acquisition::CycleOutcome;
using acquisition::Samples;
using device::ConnectionEvent;

constexpr char kDescription[] = "USB <-> Serial";
constexpr std::size_t kReadBytes = acquisition::kPinStateReadBytes;

std::vector<std::uint8_t> TakeCodes() {
  std::vector<std::uint8_t> codes(1u << 16);
  codes.resize(std::min(codes.size(), tarvix_usbemu_take_codes(codes.data(), codes.size())));
  return codes;
}

class EmulatedChip : public ::testing::Test {
 protected:
  void Use(const char* options) {
    ASSERT_EQ(tarvix_usbemu_configure(options), 0) << options;
    ftd2xx::InstallDriver(ftd2xx::MakeLibFtdiDriver());
  }
  void TearDown() override { ftd2xx::InstallDriver(nullptr); }

  // Opens and configures the chip as the connection check does, with the
  // session's error reports still on.
  void Connect(device::Session& session, std::int32_t rate) {
    ASSERT_EQ(session.OpenDeviceByDescription(kDescription), FT_OK);
    ASSERT_EQ(session.SetDeviceLatencyTimer(device::kLatencyTimerMs), FT_OK);
    ASSERT_EQ(session.SetDeviceBitMode(0x00, 0), FT_OK);
    ASSERT_EQ(session.SetDeviceBitMode(device::kBitBangMask, device::kBitBangMode), FT_OK);
    session.SetTimeBase(rate);
    acquisition::FillClockPattern(session.OutBuffer());
  }

  // One cycle; the codes the converter produced in it come back in `codes`.
  CycleOutcome Cycle(device::Session& session, Samples& samples, std::vector<std::uint8_t>& codes) {
    TakeCodes();
    const CycleOutcome outcome = AcquireSamples(session, 0, samples);
    codes = TakeCodes();
    return outcome;
  }

  // Every decoded sample is the code the converter put on the pins for that
  // frame, and every frame that fits in the read came through. The read
  // begins with the pins' idle states from the purge until the chip starts
  // on the pattern (longer when the thread is held up), and the frames that
  // this lead pushes past the read's end are the only ones missing.
  static void ExpectSamplesAreTheCodes(const CycleOutcome& outcome, const Samples& samples,
                                       const std::vector<std::uint8_t>& codes,
                                       std::span<const std::uint8_t> pins) {
    EXPECT_EQ(outcome.failure, FT_OK);
    const auto patternStart =
        std::find_if(pins.begin(), pins.begin() + kReadBytes,
                     [](std::uint8_t b) { return (b & port::kFramePin) != 0; });
    const auto lead = static_cast<std::size_t>(patternStart - pins.begin());
    // Frame f is stored when frame f + 1's header arrives, 34 bytes later;
    // the last of the 942 frames has none.
    const std::size_t fitting = std::min<std::size_t>(941, (kReadBytes - 1 - lead) / 34);
    EXPECT_GE(outcome.decodedCount + 1, fitting) << "lead of " << lead << " idle bytes";
    ASSERT_LE(outcome.decodedCount, codes.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < outcome.decodedCount; ++i) {
      if (samples[i] != codes[i] && ++mismatches <= 5) {
        ADD_FAILURE() << "sample " << i << " is " << int{samples[i]} << ", the converter sent "
                      << int{codes[i]};
      }
    }
    EXPECT_EQ(mismatches, 0u);
    const auto [low, high] = std::minmax_element(codes.begin(), codes.end());
    EXPECT_GT(*high - *low, 100) << "the signal swings across the range";
  }

  std::vector<std::string> errors_;
  device::Session::ErrorSink sink_ = [this](FT_STATUS, const std::string& message) {
    errors_.push_back(message);
  };
};

TEST_F(EmulatedChip, IsListedAndOpenedByItsDescription) {
  Use("serial=TVX123");
  std::vector<ftd2xx::DeviceInfo> devices;
  ASSERT_EQ(ftd2xx::ListDeviceInfo(devices), FT_OK);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].vendorId, 0x0403);
  EXPECT_EQ(devices[0].productId, 0x6001);
  EXPECT_EQ(devices[0].description, kDescription);
  EXPECT_EQ(devices[0].serialNumber, "TVX123");
  EXPECT_EQ(devices[0].bus, 250);
  EXPECT_TRUE(devices[0].accessible);

  std::uint32_t count = 0;
  ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 1u);
  FT_HANDLE other = nullptr;
  char wrong[] = "USB <-> Serial Cable";
  EXPECT_EQ(FT_OpenEx(wrong, FT_OPEN_BY_DESCRIPTION, &other), FT_DEVICE_NOT_FOUND);
  FT_HANDLE handle = nullptr;
  char right[] = "USB <-> Serial";
  ASSERT_EQ(FT_OpenEx(right, FT_OPEN_BY_DESCRIPTION, &handle), FT_OK);
  // The interface is held: a second open is refused, as D2XX refuses it.
  EXPECT_EQ(FT_OpenEx(right, FT_OPEN_BY_DESCRIPTION, &other), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(FT_Close(handle), FT_OK);
  ASSERT_EQ(FT_OpenEx(right, FT_OPEN_BY_DESCRIPTION, &handle), FT_OK);
  EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(EmulatedChip, ConfiguresAndRefusesWhatTheChipCannotDo) {
  Use("");
  device::Session session(sink_);
  ASSERT_EQ(session.OpenDeviceByDescription(kDescription), FT_OK);
  EXPECT_EQ(session.SetDeviceLatencyTimer(20), FT_OK);
  EXPECT_EQ(session.SetDeviceLatencyTimer(0), FT_INVALID_PARAMETER);
  EXPECT_EQ(session.SetDeviceBitMode(0x14, 1), FT_OK);
  EXPECT_EQ(session.SetDeviceBitMode(0x14, 2), FT_INVALID_PARAMETER);
  session.SetTimeBase(700);  // slower than any divisor
  EXPECT_EQ(errors_, std::vector<std::string>{"FT_SetBaudRate - Invalid baud rate ..."});
  EXPECT_EQ(session.PurgeDeviceIn(), FT_OK);
  EXPECT_EQ(session.PurgeDeviceOut(), FT_OK);
  EXPECT_EQ(session.CloseDevice(), FT_OK);
}

// The samples of whole cycles at the default and the fastest time base are
// the codes the converter produced, none lost between the chip and the
// program; the same with short packets from the chip.
TEST_F(EmulatedChip, FullCyclesGiveTheConvertersCodes) {
  const struct {
    const char* options;
    std::int32_t rate;
  } cases[] = {
      {"signal=triangle:37:1.2", 27200},
      {"signal=triangle:130:1.2", 90666},
      {"signal=sine:37:1.2,short-packets", 27200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Use(c.options);
    device::Session session(sink_);
    Connect(session, c.rate);
    Samples samples{};
    std::vector<std::uint8_t> codes;
    for (int cycle = 0; cycle < 2; ++cycle) {
      const CycleOutcome outcome = Cycle(session, samples, codes);
      ExpectSamplesAreTheCodes(outcome, samples, codes, session.InBuffer());
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(session.CloseDevice(), FT_OK);
  }
}

// The frequency of a sine in `count` consecutive samples taken `secondsApart`:
// from the first to the last rising crossing of the middle code, a crossing
// counting only after the signal was well below it.
double MeasuredFrequency(const Samples& samples, std::size_t count, double secondsApart) {
  const auto [low, high] = std::minmax_element(samples.begin(), samples.begin() + count);
  const double middle = (*low + *high) / 2.0;
  const double hysteresis = (*high - *low) / 4.0;
  bool armed = false;
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (samples[i] < middle - hysteresis) armed = true;
    if (armed && samples[i - 1] < middle && samples[i] >= middle) {
      const double at =
          static_cast<double>(i - 1) +
          (middle - samples[i - 1]) / static_cast<double>(samples[i] - samples[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
      armed = false;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) / ((last - first) * secondsApart);
}

// On every chip type the backend drives, whole cycles of a 50 Hz sine at the
// "10ms" and "3ms" time bases read 50 Hz within 1 %, with each sample one
// 34-byte frame at 4 bytes per baud: the chip clocks at the time base's rate.
// The emulated chips clock as their documents say (ChipModels.h), apart from
// the backend's divisor code.
TEST_F(EmulatedChip, EveryDrivenChipClocksTheTimeBasesRate) {
  const struct {
    const char* chip;
    std::uint16_t bcdDevice;
  } chips[] = {{"ft232r", 0x0600}, {"ft2232h", 0x0700}, {"ft4232h", 0x0800}, {"ft232h", 0x0900}};
  const struct {
    const char* label;
    std::int32_t rate;
  } timeBases[] = {{"10ms", 27200}, {"3ms", 90666}};
  for (const auto& chip : chips) {
    const std::string options = std::string("chip=") + chip.chip + ",signal=sine:50:1";
    Use(options.c_str());
    std::vector<ftd2xx::DeviceInfo> devices;
    ASSERT_EQ(ftd2xx::ListDeviceInfo(devices), FT_OK);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].bcdDevice, chip.bcdDevice) << chip.chip;
    for (const auto& timeBase : timeBases) {
      SCOPED_TRACE(std::string(chip.chip) + " at " + timeBase.label);
      device::Session session(sink_);
      Connect(session, timeBase.rate);
      const double secondsPerSample =
          acquisition::kFrameBytes / (4.0 * static_cast<double>(timeBase.rate));
      Samples samples{};
      std::vector<std::uint8_t> codes;
      for (int cycle = 0; cycle < 2; ++cycle) {
        const CycleOutcome outcome = Cycle(session, samples, codes);
        ExpectSamplesAreTheCodes(outcome, samples, codes, session.InBuffer());
        const double hertz = MeasuredFrequency(samples, outcome.decodedCount, secondsPerSample);
        std::printf("%-8s %-5s cycle %d: %.3f Hz\n", chip.chip, timeBase.label, cycle + 1, hertz);
        EXPECT_NEAR(hertz, 50.0, 0.5);
      }
      EXPECT_TRUE(errors_.empty()) << errors_.front();
      EXPECT_EQ(session.CloseDevice(), FT_OK);
    }
  }
}

// A chip whose bit-bang clock no public source settles is not opened; the
// listing, the trace area and stderr say which chip it is and why.
TEST_F(EmulatedChip, ChipsWithoutAKnownClockAreRefusedWithTheReason) {
  const struct {
    const char* options;
    ftd2xx::FtdiChip chip;
    std::string name;
  } cases[] = {
      {"chip=ft232bm", ftd2xx::FtdiChip::kFt232bm, "FT232BM"},
      {"chip=ft2232c", ftd2xx::FtdiChip::kFt2232c, "FT2232C"},
      {"chip=ftx", ftd2xx::FtdiChip::kFtX, "FT-X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Use(c.options);
    const std::string reason = c.name + ": not supported: " + ftd2xx::WhyUnsupported(c.chip);
    device::Session session(sink_);
    EXPECT_EQ(session.OpenDeviceByDescription(kDescription), FT_DEVICE_NOT_OPENED);
    device::Session checked;
    device::ConnectionSupervisor supervisor(checked);
    const device::ConnectionCheck check = supervisor.Check(kDescription);
    EXPECT_EQ(check.event, ConnectionEvent::kNotConnected);
    EXPECT_EQ(check.reason, reason);
    std::vector<ftd2xx::DeviceInfo> devices;
    ASSERT_EQ(ftd2xx::ListDeviceInfo(devices), FT_OK);
    EXPECT_NE(device::DeviceListingText(devices).find("\"USB <-> Serial\"  serial TVX00001  " +
                                                      reason + "\n"),
              std::string::npos)
        << device::DeviceListingText(devices);
  }
}

// Faults at the open: each ends in the status D2XX gives and the reason the
// window shows.
TEST_F(EmulatedChip, OpenFaultsEndInTheirStatusAndReason) {
  const struct {
    const char* options;
    FT_STATUS status;
    std::string reason;
  } cases[] = {
      {"access-denied", FT_DEVICE_NOT_OPENED,
       "No access to 0403:6001 (bus 250, dev 5): install the udev rule"},
      {"claimed", FT_DEVICE_NOT_OPENED,
       "\"USB <-> Serial\" (bus 250, dev 5) is in use by another program"},
      {"unplugged", FT_DEVICE_NOT_FOUND, device::kNoDeviceReason},
      {"description=Other chip", FT_DEVICE_NOT_FOUND,
       "Device ID \"USB <-> Serial\" not found; attached: \"Other chip\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Use(c.options);
    device::Session session(sink_);
    EXPECT_EQ(session.OpenDeviceByDescription(kDescription), c.status);
    device::Session checked;
    device::ConnectionSupervisor supervisor(checked);
    const device::ConnectionCheck check = supervisor.Check(kDescription);
    EXPECT_EQ(check.event, ConnectionEvent::kNotConnected);
    EXPECT_EQ(check.reason, c.reason);
  }
}

// Faults during a cycle: the failing step's status and text, as the session
// reports them.
TEST_F(EmulatedChip, TransferFaultsEndInAnIoError) {
  const struct {
    const char* options;
    std::string message;
  } cases[] = {
      // The write's reads go first: the third of them finds the chip gone.
      {"unplug-at=3", "FT_Write - General IO Error..."},
      // Unplugged while the write goes out, when a finished read is sent
      // again: the read that waits for the samples fails.
      {"unplug-at=60", "FT_Read - General IO Error..."},
      // Nothing moves: the chip never takes the write, which times out while
      // the read waits for its samples.
      {"stall-at=1", "FT_Read - General IO Error..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Use(c.options);
    errors_.clear();
    device::Session session(sink_);
    Connect(session, 90666);
    Samples samples{};
    std::vector<std::uint8_t> codes;
    const CycleOutcome outcome = Cycle(session, samples, codes);
    EXPECT_EQ(outcome.failure, FT_IO_ERROR);
    ASSERT_FALSE(errors_.empty());
    EXPECT_EQ(errors_.front(), c.message);
    session.DisableErrorReports();
    session.CloseDevice();
  }
}

// A read hands over what came before the chip went away, then the error.
TEST_F(EmulatedChip, ReadReturnsWhatCameBeforeTheUnplug) {
  Use("unplug-at=40");
  FT_HANDLE handle = nullptr;
  char description[] = "USB <-> Serial";
  ASSERT_EQ(FT_OpenEx(description, FT_OPEN_BY_DESCRIPTION, &handle), FT_OK);
  ASSERT_EQ(FT_SetBitMode(handle, device::kBitBangMask, device::kBitBangMode), FT_OK);
  ASSERT_EQ(FT_SetBaudRate(handle, 90666), FT_OK);
  std::vector<std::uint8_t> pins(65536);
  std::uint32_t received = 0;
  EXPECT_EQ(FT_Read(handle, pins.data(), 65536, &received), FT_IO_ERROR);
  // 32 reads went out at first; the 8th sent again found the chip gone.
  EXPECT_GE(received, 7u * 496);
  EXPECT_LT(received, 65536u);
  EXPECT_EQ(FT_Read(handle, pins.data(), 16, &received), FT_IO_ERROR);
  EXPECT_EQ(received, 0u);
  FT_Close(handle);
}

// The program's acquisition thread over the backend: an unplug mid-cycle
// closes the device with the lost-contact reason, the connection check then
// finds nothing attached, and once the chip is back the trace is too. A chip
// stalled for longer than a write may take goes the same way and comes back
// when the stall ends.
class EmulatedChipAcquirer : public EmulatedChip {
 protected:
  using Result = acquisition::AcquisitionResult;

  // Posts connection checks and frame requests as the window's timers do
  // until `done` accepts a result, or `seconds` pass.
  template <typename Done>
  bool RunUntil(acquisition::Acquirer& acquirer, Done done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    auto nextCheck = std::chrono::steady_clock::now();
    bool frameWaiting = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::chrono::steady_clock::now() >= nextCheck) {
        acquirer.CheckConnection(kDescription);
        nextCheck += std::chrono::milliseconds(200);
      }
      if (!frameWaiting) {
        acquirer.RequestFrame(0);
        frameWaiting = true;
      }
      for (Result& result : acquirer.TakeResults()) {
        if (std::holds_alternative<acquisition::FrameResult>(result)) frameWaiting = false;
        if (const auto* connection = std::get_if<acquisition::ConnectionResult>(&result)) {
          reasons_.push_back(connection->event == ConnectionEvent::kConnected
                                 ? std::string("connected")
                                 : connection->reason);
        }
        if (done(result)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static bool FullFrame(const Result& result) {
    const auto* frame = std::get_if<acquisition::FrameResult>(&result);
    return frame != nullptr && frame->frame && frame->frame->decodedCount >= 935;
  }

  std::vector<std::string> reasons_;
};

TEST_F(EmulatedChipAcquirer, TraceComesBackAfterTheChipFailed) {
  const struct {
    const char* options;
    // The reasons shown, repeats left out: while unplugged the check finds
    // nothing attached; a stalled chip is still there and opens again, and
    // loses contact again as often as the stall outlasts a write.
    std::vector<std::string> reasons;
    bool repeatable;
  } cases[] = {
      {"signal=square:100:1,unplug-at=250,replug-after=0.5",
       {"connected", device::kLostContactReason, device::kNoDeviceReason, "connected"},
       false},
      {"signal=square:100:1,stall-at=250,stall-for=3",
       {"connected", device::kLostContactReason, "connected"},
       true},
  };
  const auto lost = [](const Result& result) {
    const auto* c = std::get_if<acquisition::ConnectionResult>(&result);
    return c != nullptr && c->reason == device::kLostContactReason;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Use(c.options);
    reasons_.clear();
    acquisition::Acquirer acquirer([] {});
    acquirer.SetTimeBase(90666);
    ASSERT_TRUE(RunUntil(acquirer, FullFrame, 5.0)) << "no frame before the fault";
    ASSERT_TRUE(RunUntil(acquirer, lost, 10.0)) << "the fault went unnoticed";
    ASSERT_TRUE(RunUntil(acquirer, FullFrame, 10.0)) << "no frame after the fault";
    std::vector<std::string> seen = reasons_;
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    // A repeat of the middle of the sequence is the same fault once more.
    while (c.repeatable && seen.size() > c.reasons.size() &&
           std::equal(c.reasons.begin() + 1, c.reasons.end(), seen.end() - 2)) {
      seen.resize(seen.size() - (c.reasons.size() - 1));
    }
    EXPECT_EQ(seen, c.reasons);
    acquirer.Stop();
  }
}

// A stop while the write is still going out at the slowest time base (3 s
// per cycle) cuts it short: the chip is left with part of the pattern, not
// held until every frame has been clocked.
TEST_F(EmulatedChipAcquirer, StopCutsTheWriteShort) {
  Use("signal=sine:5:1");
  acquisition::Acquirer acquirer([] {});
  acquirer.CheckConnection(kDescription);
  acquirer.SetTimeBase(2720);
  TakeCodes();
  acquirer.RequestFrame(0);
  std::size_t started = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (started < 20 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started += TakeCodes().size();
  }
  ASSERT_GE(started, 20u) << "the write did not start";
  acquirer.Stop();
  started += TakeCodes().size();
  EXPECT_LT(started, 400u) << "the whole pattern went out before the stop";
}

}  // namespace
