#include "device/LibFtdiDriver.h"

#include <ftdi.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <cerrno>
#include <cstdint>
#include <memory>

// libftdi's own divisor routine, exported for its unit tests. Weak, so the
// checks against it are skipped where a libftdi build does not export it.
extern "C" int convert_baudrate_UT_export(int baudrate, struct ftdi_context* ftdi,
                                          unsigned short* value, unsigned short* index)
    __attribute__((weak));

namespace {

using ftd2xx::libftdi::BaudRateCall;
using ftd2xx::libftdi::BaudRateCallFor;
using ftd2xx::libftdi::Call;
using ftd2xx::libftdi::RateLibFtdiDivides;
using ftd2xx::libftdi::ReadTimeout;
using ftd2xx::libftdi::StatusFor;

struct ContextDeleter {
  void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using ContextPtr = std::unique_ptr<ftdi_context, ContextDeleter>;

// FTDI's documented divisor rule for FT232B, FT232R and FT2232 chips, as D2XX
// applies it to the requested rate: the 3 MHz base clock divided by n + k/8,
// rounded to the nearest eighth. Encoded as the chip takes it: n in bits 0-13,
// the code of k/8 in bits 14-16. Divisors from 2 up (rates to 1.5 MBaud).
std::uint32_t D2xxDivisor(std::uint32_t baud) {
  static constexpr std::uint32_t kEighthsCode[8] = {0, 3, 2, 4, 1, 5, 6, 7};
  const std::uint64_t eighths = (2ull * 24'000'000 + baud) / (2ull * baud);
  return static_cast<std::uint32_t>((eighths >> 3) | (kEighthsCode[eighths & 7] << 14));
}

// A context that stands for a chip of `type` in libftdi's divisor routine.
ContextPtr ChipContext(ftdi_chip_type type) {
  ContextPtr context(ftdi_new());
  if (context) context->type = type;
  return context;
}

// The encoded divisor libftdi computes for `rate` on the context's chip.
std::uint32_t LibFtdiDivisor(ftdi_context* chip, std::int64_t rate) {
  unsigned short value = 0;
  unsigned short index = 0;
  convert_baudrate_UT_export(static_cast<int>(rate), chip, &value, &index);
  return value | (static_cast<std::uint32_t>(index) << 16);
}

constexpr std::uint32_t kTimeBaseRates[] = {2720, 5440, 9065, 27200, 54400, 90666};

// --- Status mapping -------------------------------------------------------

struct StatusCase {
  Call call;
  int result;
  int savedErrno;
  FT_STATUS expected;
};

TEST(LibFtdiStatus, MapsEachCallsCodesToTheNearestD2xxStatus) {
  const StatusCase cases[] = {
      {Call::kRead, 0, 0, FT_OK},
      {Call::kWrite, 4096, 0, FT_OK},
      {Call::kFindAll, 3, 0, FT_OK},
      // Opening: permission, a vanished chip, memory, a chip held elsewhere.
      {Call::kOpen, -4, EACCES, FT_DEVICE_NOT_OPENED},
      {Call::kOpen, -4, EPERM, FT_DEVICE_NOT_OPENED},
      {Call::kOpen, -4, ENODEV, FT_DEVICE_NOT_FOUND},
      {Call::kOpen, -4, ENOENT, FT_DEVICE_NOT_FOUND},
      {Call::kOpen, -4, ENOMEM, FT_INSUFFICIENT_RESOURCES},
      {Call::kOpen, -8, 0, FT_DEVICE_NOT_OPENED},
      {Call::kOpen, -5, 0, FT_DEVICE_NOT_OPENED},
      {Call::kOpen, -6, 0, FT_IO_ERROR},
      {Call::kGetStrings, -4, EACCES, FT_DEVICE_NOT_OPENED},
      {Call::kGetStrings, -8, 0, FT_IO_ERROR},
      {Call::kNew, -1, ENOMEM, FT_INSUFFICIENT_RESOURCES},
      {Call::kNew, -1, 0, FT_IO_ERROR},
      {Call::kFindAll, -3, 0, FT_INSUFFICIENT_RESOURCES},
      {Call::kFindAll, -5, ENOMEM, FT_INSUFFICIENT_RESOURCES},
      {Call::kFindAll, -5, EIO, FT_IO_ERROR},
      // The same code means different things to different calls.
      {Call::kSetBaudRate, -1, 0, FT_INVALID_BAUD_RATE},
      {Call::kSetLatencyTimer, -1, 0, FT_INVALID_PARAMETER},
      {Call::kSetBitMode, -1, 0, FT_IO_ERROR},
      {Call::kSetBaudRate, -3, 0, FT_INVALID_HANDLE},
      {Call::kSetLatencyTimer, -3, 0, FT_INVALID_HANDLE},
      {Call::kClose, -1, 0, FT_IO_ERROR},
      {Call::kPurgeTx, -1, 0, FT_IO_ERROR},
      // Transfers: libusb's codes come through ftdi_read_data unchanged.
      {Call::kWrite, -1, 0, FT_IO_ERROR},
      {Call::kRead, LIBUSB_ERROR_NO_DEVICE, 0, FT_IO_ERROR},
      {Call::kRead, LIBUSB_ERROR_PIPE, 0, FT_IO_ERROR},
      {Call::kRead, LIBUSB_ERROR_NO_MEM, 0, FT_INSUFFICIENT_RESOURCES},
      {Call::kRead, LIBUSB_ERROR_OTHER, 0, FT_OTHER_ERROR},
      // A code the call never returns is still an error.
      {Call::kSetBitMode, -42, 0, FT_OTHER_ERROR},
      {Call::kPurgeRx, -42, 0, FT_OTHER_ERROR},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(StatusFor(c.call, c.result, c.savedErrno), c.expected)
        << "call " << static_cast<int>(c.call) << " result " << c.result << " errno "
        << c.savedErrno;
  }
}

// The installed libftdi's real answers for a context with no device open,
// read through the table: each must say "invalid handle" or name the bad
// argument, never pass for success.
TEST(LibFtdiStatus, InstalledLibraryCodesWithoutADeviceMapAsExpected) {
  ContextPtr context(ftdi_new());
  ASSERT_TRUE(context) << "ftdi_new failed";
  ftdi_context* ctx = context.get();
  unsigned char byte = 0;
  char text[8];
  const struct {
    Call call;
    int result;
    FT_STATUS expected;
  } cases[] = {
      {Call::kPurgeRx, ftdi_tciflush(ctx), FT_INVALID_HANDLE},
      {Call::kPurgeTx, ftdi_tcoflush(ctx), FT_INVALID_HANDLE},
      {Call::kSetBaudRate, ftdi_set_baudrate(ctx, 27200), FT_INVALID_HANDLE},
      {Call::kSetLatencyTimer, ftdi_set_latency_timer(ctx, 20), FT_INVALID_HANDLE},
      {Call::kSetLatencyTimer, ftdi_set_latency_timer(ctx, 0), FT_INVALID_PARAMETER},
      {Call::kSetBitMode, ftdi_set_bitmode(ctx, 0x14, BITMODE_BITBANG), FT_INVALID_HANDLE},
      {Call::kWrite, ftdi_write_data(ctx, &byte, 1), FT_INVALID_HANDLE},
      {Call::kRead, ftdi_read_data(ctx, &byte, 1), FT_INVALID_HANDLE},
      {Call::kGetStrings,
       ftdi_usb_get_strings2(ctx, nullptr, nullptr, 0, text, sizeof text, nullptr, 0),
       FT_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusFor(c.call, c.result), c.expected)
        << "call " << static_cast<int>(c.call) << " returned " << c.result;
  }
}

// --- Baud rate --------------------------------------------------------------

TEST(LibFtdiBaudRate, ReferenceRuleGivesFtdisPublishedDivisors) {
  const struct {
    std::uint32_t baud;
    std::uint32_t divisor;
  } cases[] = {{300, 0x2710},    {9600, 0x4138},   {19200, 0x809C}, {38400, 0xC04E},
               {115200, 0x001A}, {460800, 0x4006}, {921600, 0x8003}};
  for (const auto& c : cases) EXPECT_EQ(D2xxDivisor(c.baud), c.divisor) << c.baud;
}

TEST(LibFtdiBaudRate, ProgramsTheDivisorD2xxProgramsForEachTimeBase) {
  if (convert_baudrate_UT_export == nullptr) GTEST_SKIP() << "libftdi exports no divisor routine";
  for (ftdi_chip_type type : {TYPE_BM, TYPE_2232C, TYPE_R}) {
    ContextPtr chip = ChipContext(type);
    ASSERT_TRUE(chip);
    for (std::uint32_t rate : kTimeBaseRates) {
      const auto call = BaudRateCallFor(rate);
      ASSERT_TRUE(call) << rate;
      EXPECT_EQ(LibFtdiDivisor(chip.get(), RateLibFtdiDivides(*call)), D2xxDivisor(rate))
          << "rate " << rate << " chip type " << type;
      // Handed over as is in bit-bang mode, libftdi would divide four times the rate.
      const BaudRateCall uncompensated{static_cast<int>(rate), true};
      EXPECT_NE(LibFtdiDivisor(chip.get(), RateLibFtdiDivides(uncompensated)), D2xxDivisor(rate))
          << rate;
    }
  }
}

// Rates that no argument divided by four can reach (5441 baud has no
// multiple of 4 with its divisor) come out exact as well: every rate from the
// slowest the 14-bit divisor makes (3 MHz / 16383.875 = 183.1 baud) to the
// divisor 2.
TEST(LibFtdiBaudRate, ProgramsTheD2xxDivisorForEveryRateUpTo1500000) {
  if (convert_baudrate_UT_export == nullptr) GTEST_SKIP() << "libftdi exports no divisor routine";
  ContextPtr chip = ChipContext(TYPE_R);
  ASSERT_TRUE(chip);
  std::uint32_t mismatches = 0;
  for (std::uint32_t rate = 184; rate <= 1'500'000; ++rate) {
    const auto call = BaudRateCallFor(rate);
    const std::uint32_t programmed = LibFtdiDivisor(chip.get(), RateLibFtdiDivides(*call));
    if (programmed != D2xxDivisor(rate) && ++mismatches <= 5) ADD_FAILURE() << "rate " << rate;
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(LibFtdiBaudRate, RefusesRatesNoChipCanMake) {
  const struct {
    std::uint32_t rate;
    bool accepted;
  } cases[] = {{0, false},
               {1, true},
               {27200, true},
               {ftd2xx::libftdi::kMaxBaudRate, true},
               {ftd2xx::libftdi::kMaxBaudRate + 1, false},
               {0xFFFFFFFFu, false}};
  for (const auto& c : cases) {
    const auto call = BaudRateCallFor(c.rate);
    EXPECT_EQ(call.has_value(), c.accepted) << c.rate;
    if (call) {
      EXPECT_EQ(RateLibFtdiDivides(*call), c.rate);
    }
  }
}

// --- Read timeout -----------------------------------------------------------

TEST(LibFtdiReadTimeout, IsTwiceTheTransferTimePlusOneSecond) {
  const struct {
    std::uint32_t count;
    std::uint32_t baud;
    std::int64_t milliseconds;
  } cases[] = {
      {32768, 27200, 1603},  // 108800 bytes/s: 301.2 ms, twice 602.4, rounded up
      {32768, 2720, 7024},   // the slowest time base: 3.01 s per cycle
      {32768, 90666, 1181},
      {1048576, 2720, 193753},
      {0, 27200, 1000},
      {1, 27200, 1001},
      // Largest count at the slowest rate stays exact (no overflow).
      {0xFFFFFFFFu, 1, 2'147'483'648'500},
      {0xFFFFFFFFu, 0, 2'147'483'648'500},  // an unset rate counts as 1 baud
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTimeout(c.count, c.baud).count(), c.milliseconds)
        << c.count << " bytes at " << c.baud;
  }
}

// --- The backend on a machine without FTDI chips ------------------------------

TEST(LibFtdiDriver, CountsWithoutCrashingWhenNoChipIsAttached) {
  auto driver = ftd2xx::MakeLibFtdiDriver();
  std::uint32_t count = 0xFFFFFFFF;
  const FT_STATUS status = driver->CountDevices(count);
  if (status == FT_OK) {
    EXPECT_NE(count, 0xFFFFFFFFu) << "a successful count must report a number";
  } else {
    EXPECT_TRUE(status == FT_IO_ERROR || status == FT_INSUFFICIENT_RESOURCES) << status;
  }
}

TEST(LibFtdiDriver, OpeningAnUnknownDescriptionFailsWithoutADevice) {
  auto driver = ftd2xx::MakeLibFtdiDriver();
  std::unique_ptr<ftd2xx::OpenDevice> device;
  EXPECT_NE(driver->OpenByDescription("No such instrument 7f3a", device), FT_OK);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(driver->OpenByDescription(nullptr, device), FT_INVALID_PARAMETER);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
