#include "device/LibFtdiDriver.h"

#include <ftdi.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "device/BitBangClock.h"

// libftdi's own divisor routine, exported for its unit tests. Weak, so the
// checks against it are skipped where a libftdi build does not export it.
extern "C" int convert_baudrate_UT_export(int baudrate, struct ftdi_context* ftdi,
                                          unsigned short* value, unsigned short* index)
    __attribute__((weak));

namespace {

using ftd2xx::libftdi::BaudRateRequestFor;
using ftd2xx::libftdi::Call;
using ftd2xx::libftdi::StatusFor;
using ftd2xx::libftdi::TransferTimeout;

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
      {Call::kSetBitMode, 0, 0, FT_OK},
      {Call::kUsb, 4096, 0, FT_OK},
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
      {Call::kSetLatencyTimer, -1, 0, FT_INVALID_PARAMETER},
      {Call::kSetBitMode, -1, 0, FT_IO_ERROR},
      {Call::kSetLatencyTimer, -3, 0, FT_INVALID_HANDLE},
      {Call::kClose, -1, 0, FT_IO_ERROR},
      {Call::kPurgeTx, -1, 0, FT_IO_ERROR},
      // Our own libusb calls: transfers, the baud-rate request.
      {Call::kUsb, LIBUSB_ERROR_NO_DEVICE, 0, FT_IO_ERROR},
      {Call::kUsb, LIBUSB_ERROR_PIPE, 0, FT_IO_ERROR},
      {Call::kUsb, LIBUSB_ERROR_TIMEOUT, 0, FT_IO_ERROR},
      {Call::kUsb, LIBUSB_ERROR_NO_MEM, 0, FT_INSUFFICIENT_RESOURCES},
      {Call::kUsb, LIBUSB_ERROR_OTHER, 0, FT_OTHER_ERROR},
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
  char text[8];
  const struct {
    Call call;
    int result;
    FT_STATUS expected;
  } cases[] = {
      {Call::kPurgeRx, ftdi_tciflush(ctx), FT_INVALID_HANDLE},
      {Call::kPurgeTx, ftdi_tcoflush(ctx), FT_INVALID_HANDLE},
      {Call::kSetLatencyTimer, ftdi_set_latency_timer(ctx, 20), FT_INVALID_HANDLE},
      {Call::kSetLatencyTimer, ftdi_set_latency_timer(ctx, 0), FT_INVALID_PARAMETER},
      {Call::kSetBitMode, ftdi_set_bitmode(ctx, 0x14, BITMODE_BITBANG), FT_INVALID_HANDLE},
      {Call::kGetStrings,
       ftdi_usb_get_strings2(ctx, nullptr, nullptr, 0, text, sizeof text, nullptr, 0),
       FT_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusFor(c.call, c.result), c.expected)
        << "call " << static_cast<int>(c.call) << " returned " << c.result;
  }
}

// --- Baud rate ---------------------------------------------------------------

TEST(LibFtdiBaudRate, ReferenceRuleGivesFtdisPublishedDivisors) {
  const struct {
    std::uint32_t baud;
    std::uint32_t divisor;
  } cases[] = {{300, 0x2710},    {9600, 0x4138},   {19200, 0x809C}, {38400, 0xC04E},
               {115200, 0x001A}, {460800, 0x4006}, {921600, 0x8003}};
  for (const auto& c : cases) EXPECT_EQ(D2xxDivisor(c.baud), c.divisor) << c.baud;
}

// On the FT232R the divisor sent for a rate R is the one for the serial baud
// rate R / 4, as libftdi's own routine (and D2XX) encodes it for that baud
// rate, request index included.
TEST(LibFtdiBaudRate, SendsTheFt232rTheDivisorOfAQuarterOfTheRate) {
  if (convert_baudrate_UT_export == nullptr) GTEST_SKIP() << "libftdi exports no divisor routine";
  ContextPtr chip = ChipContext(TYPE_R);
  ASSERT_TRUE(chip);
  std::uint32_t mismatches = 0;
  for (std::uint32_t rate = 736; rate <= 3'000'000; rate += rate < 200'000 ? 4 : 124) {
    unsigned short value = 0;
    unsigned short index = 0;
    convert_baudrate_UT_export(static_cast<int>(rate / 4), chip.get(), &value, &index);
    const auto request = BaudRateRequestFor(ftd2xx::kFt232rClock, rate, chip->index);
    ASSERT_TRUE(request) << rate;
    if ((request->value != value || request->index != index) && ++mismatches <= 5) {
      ADD_FAILURE() << "rate " << rate << ": sent " << request->value << "/" << request->index
                    << ", libftdi " << value << "/" << index;
    }
    EXPECT_EQ(value | (static_cast<std::uint32_t>(index & 1) << 16), D2xxDivisor(rate / 4)) << rate;
  }
  EXPECT_EQ(mismatches, 0u);
}

// The high-speed chips are sent the divisor of 60 MHz / (4 R), with the port
// in the index's low byte and the divisor's bit 16 in bit 8 (as libftdi and
// the kernel's ftdi_sio send them their baud rates).
TEST(LibFtdiBaudRate, HighSpeedChipsTakeThePortInTheIndex) {
  const struct {
    std::uint32_t rate;
    int port;
    std::uint16_t value;
    std::uint16_t index;
  } cases[] = {
      // 60 MHz / 108800 = 551.47: 551 4/8, the 4/8 code 1 in bits 14-15.
      {27200, 1, 0x4227, 0x0001},
      {90666, 1, 0x40A5, 0x0001},  // 165 4/8
      // 2054 6/8 and 5514 6/8: code 6 reaches bit 16.
      {7300, 1, 0x8806, 0x0101},
      {2720, 2, 0x958A, 0x0102},
  };
  for (const auto& c : cases) {
    const auto request = BaudRateRequestFor(ftd2xx::kHighSpeedClock, c.rate, c.port);
    ASSERT_TRUE(request) << c.rate;
    EXPECT_EQ(request->value, c.value) << c.rate;
    EXPECT_EQ(request->index, c.index) << c.rate;
  }
}

// The six time bases clock the port within 0.1 % of four bytes per baud on
// every chip family, so the time labels hold.
TEST(LibFtdiBaudRate, TimeBasesClockFourBytesPerBaud) {
  for (const ftd2xx::BitBangClock& clock : {ftd2xx::kFt232rClock, ftd2xx::kHighSpeedClock}) {
    for (std::uint32_t rate : kTimeBaseRates) {
      const auto request = BaudRateRequestFor(clock, rate, 1);
      ASSERT_TRUE(request) << rate;
      const double byteRate =
          ftd2xx::BitBangByteRate(clock, ftd2xx::DivisorFromRequest(clock, *request));
      EXPECT_NEAR(byteRate, 4.0 * rate, 4.0 * rate * 0.001) << rate << " at " << clock.byteClockHz;
    }
  }
}

// --- Transfer timeout -----------------------------------------------------------

TEST(LibFtdiTransferTimeout, IsTwiceTheTransferTimePlusOneSecond) {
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
    EXPECT_EQ(TransferTimeout(c.count, c.baud).count(), c.milliseconds)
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
