#include "device/LibFtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/BitBangClock.h"
#include "device/BitBangStream.h"
#include "device/FtdiChip.h"

namespace ftd2xx {
namespace libftdi {

namespace {

struct StatusRow {
  Call call;
  int code;
  FT_STATUS status;
};

// What each libftdi 1.5 function means by its own negative results. Codes a
// function does not list here end up as FT_OTHER_ERROR.
constexpr StatusRow kStatusTable[] = {
    {Call::kFindAll, -3, FT_INSUFFICIENT_RESOURCES},  // out of memory
    {Call::kFindAll, -6, FT_IO_ERROR},                // device descriptor unreadable
    {Call::kGetStrings, -1, FT_INVALID_PARAMETER},    // no context or no device
    {Call::kGetStrings, -7, FT_IO_ERROR},             // string descriptors unreadable
    {Call::kGetStrings, -8, FT_IO_ERROR},
    {Call::kGetStrings, -9, FT_IO_ERROR},
    {Call::kGetStrings, -11, FT_IO_ERROR},    // device descriptor unreadable
    {Call::kOpen, -3, FT_DEVICE_NOT_OPENED},  // configuration held by another driver
    {Call::kOpen, -5, FT_DEVICE_NOT_OPENED},  // interface claimed by another program
    {Call::kOpen, -6, FT_IO_ERROR},           // reset failed
    {Call::kOpen, -7, FT_IO_ERROR},           // initial baud rate failed
    {Call::kOpen, -8, FT_DEVICE_NOT_OPENED},  // inappropriate permissions on device
    {Call::kOpen, -9, FT_IO_ERROR},           // descriptors unreadable
    {Call::kOpen, -10, FT_IO_ERROR},
    {Call::kOpen, -12, FT_IO_ERROR},
    {Call::kClose, -1, FT_IO_ERROR},  // interface release failed (device gone)
    {Call::kClose, -3, FT_INVALID_HANDLE},
    {Call::kPurgeRx, -1, FT_IO_ERROR},
    {Call::kPurgeRx, -2, FT_INVALID_HANDLE},  // no device open in the context
    {Call::kPurgeTx, -1, FT_IO_ERROR},
    {Call::kPurgeTx, -2, FT_INVALID_HANDLE},
    {Call::kSetLatencyTimer, -1, FT_INVALID_PARAMETER},  // 0 ms: only 1 to 255 are valid
    {Call::kSetLatencyTimer, -2, FT_IO_ERROR},
    {Call::kSetLatencyTimer, -3, FT_INVALID_HANDLE},
    {Call::kSetBitMode, -1, FT_IO_ERROR},
    {Call::kSetBitMode, -2, FT_INVALID_HANDLE},
};

// libftdi's code when libusb_open failed; only errno tells why.
constexpr int kUsbOpenFailed = -4;
// ftdi_usb_find_all's code when libusb could not list the bus.
constexpr int kDeviceListFailed = -5;

FT_STATUS StatusForOpenErrno(int savedErrno) {
  switch (savedErrno) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return FT_DEVICE_NOT_FOUND;  // unplugged between listing and opening
    case ENOMEM:
      return FT_INSUFFICIENT_RESOURCES;
    default:
      return FT_DEVICE_NOT_OPENED;  // EACCES, EPERM (no udev rule), EBUSY, ...
  }
}

FT_STATUS StatusForLibusb(int code) {
  switch (code) {
    case LIBUSB_ERROR_IO:
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_TIMEOUT:
    case LIBUSB_ERROR_OVERFLOW:
    case LIBUSB_ERROR_PIPE:
    case LIBUSB_ERROR_INTERRUPTED:
      return FT_IO_ERROR;
    case LIBUSB_ERROR_INVALID_PARAM:
      return FT_INVALID_PARAMETER;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY:
      return FT_DEVICE_NOT_OPENED;
    case LIBUSB_ERROR_NOT_FOUND:
      return FT_DEVICE_NOT_FOUND;
    case LIBUSB_ERROR_NO_MEM:
      return FT_INSUFFICIENT_RESOURCES;
    default:
      return FT_OTHER_ERROR;
  }
}

}  // namespace

FT_STATUS StatusFor(Call call, int result, int savedErrno) {
  if (result >= 0) return FT_OK;
  if (call == Call::kNew) {
    // ftdi_new fails when memory runs out or libusb cannot start.
    return savedErrno == ENOMEM ? FT_INSUFFICIENT_RESOURCES : FT_IO_ERROR;
  }
  if ((call == Call::kGetStrings || call == Call::kOpen) && result == kUsbOpenFailed) {
    return StatusForOpenErrno(savedErrno);
  }
  if (call == Call::kFindAll && result == kDeviceListFailed) {
    return savedErrno == ENOMEM ? FT_INSUFFICIENT_RESOURCES : FT_IO_ERROR;
  }
  for (const StatusRow& row : kStatusTable) {
    if (row.call == call && row.code == result) return row.status;
  }
  return call == Call::kUsb ? StatusForLibusb(result) : FT_OTHER_ERROR;
}

std::optional<BaudRateRequest> BaudRateRequestFor(const BitBangClock& clock, std::uint32_t baudRate,
                                                  int port) {
  const auto divisor = BitBangDivisorFor(clock, baudRate);
  if (!divisor) return std::nullopt;
  return RequestFor(clock, *divisor, port);
}

std::chrono::milliseconds TransferTimeout(std::uint32_t count, std::uint32_t baudRate) {
  const std::int64_t bytesPerSecond =
      static_cast<std::int64_t>(std::max<std::uint32_t>(baudRate, 1)) * kBitBangBytesPerBaud;
  // 2 * count * 1000 stays far below the int64 range for any 32-bit count.
  const std::int64_t twiceTransferMs =
      (2 * static_cast<std::int64_t>(count) * 1000 + bytesPerSecond - 1) / bytesPerSecond;
  return std::chrono::milliseconds(twiceTransferMs + 1000);
}

}  // namespace libftdi

namespace {

using libftdi::Call;
using libftdi::StatusFor;

struct ContextDeleter {
  void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using ContextPtr = std::unique_ptr<ftdi_context, ContextDeleter>;

struct DeviceListDeleter {
  void operator()(ftdi_device_list* list) const { ftdi_list_free2(list); }
};
using DeviceListPtr = std::unique_ptr<ftdi_device_list, DeviceListDeleter>;

// The rate ftdi_usb_open_dev programs into a freshly opened chip.
constexpr std::uint32_t kOpenBaudRate = 9600;
// Room for the longest USB string descriptor (126 characters) and its zero.
constexpr int kDescriptionCapacity = 256;

ContextPtr NewContext(FT_STATUS& status) {
  errno = 0;
  ContextPtr context(ftdi_new());
  status = context ? FT_OK : StatusFor(Call::kNew, -1, errno);
  return context;
}

// The attached chips with FTDI's vendor id and default product ids, in the
// context that listed them (a libusb device belongs to its context).
struct ListedChips {
  ContextPtr context;
  DeviceListPtr list;
  int count = 0;
};

FT_STATUS ListChips(ListedChips& chips) {
  FT_STATUS status = FT_OK;
  chips.context = NewContext(status);
  if (!chips.context) return status;
  ftdi_device_list* list = nullptr;
  errno = 0;
  chips.count = ftdi_usb_find_all(chips.context.get(), &list, 0, 0);
  const int savedErrno = errno;
  chips.list.reset(list);
  return chips.count < 0 ? StatusFor(Call::kFindAll, chips.count, savedErrno) : FT_OK;
}

class LibFtdiDevice final : public OpenDevice {
 public:
  LibFtdiDevice(ContextPtr context, const BitBangClock& clock)
      : context_(std::move(context)),
        clock_(clock),
        stream_(libftdi::StreamEndpoints{context_->usb_ctx, context_->usb_dev,
                                         // libftdi names the endpoints from the chip's side: it
                                         // writes to in_ep and reads from out_ep.
                                         static_cast<unsigned char>(context_->in_ep),
                                         static_cast<unsigned char>(context_->out_ep),
                                         static_cast<int>(context_->max_packet_size)}) {}

  ~LibFtdiDevice() override {
    if (open_) Close();
  }

  FT_STATUS Close() override {
    if (!open_) return FT_INVALID_HANDLE;
    open_ = false;
    stream_.Stop();
    return StatusFor(Call::kClose, ftdi_usb_close(context_.get()));
  }

  FT_STATUS Purge(std::uint32_t mask) override {
    if (!open_) return FT_INVALID_HANDLE;
    if ((mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0) return FT_INVALID_PARAMETER;
    // Receive side: what the host holds and what the chip sampled; transmit
    // side: the write still going out and what the chip holds of it.
    if ((mask & FT_PURGE_RX) != 0) {
      stream_.DropReceived();
      const int result = ftdi_tciflush(context_.get());
      if (result < 0) return StatusFor(Call::kPurgeRx, result);
    }
    if ((mask & FT_PURGE_TX) != 0) {
      stream_.DropUnsent();
      const int result = ftdi_tcoflush(context_.get());
      if (result < 0) return StatusFor(Call::kPurgeTx, result);
    }
    return FT_OK;
  }

  // libftdi's ftdi_set_baudrate would program the divisor of four times the
  // rate in bit-bang mode, and knows only the serial baud generators, so the
  // divisor is sent here as the chip's bit-bang clock needs it.
  FT_STATUS SetBaudRate(std::uint32_t baudRate) override {
    if (!open_) return FT_INVALID_HANDLE;
    const auto request = libftdi::BaudRateRequestFor(clock_, baudRate, context_->index);
    if (!request) return FT_INVALID_BAUD_RATE;
    const int result = libusb_control_transfer(
        context_->usb_dev, FTDI_DEVICE_OUT_REQTYPE, SIO_SET_BAUDRATE_REQUEST, request->value,
        request->index, nullptr, 0, context_->usb_write_timeout);
    if (result < 0) return StatusFor(Call::kUsb, result);
    baudRate_ = baudRate;
    return FT_OK;
  }

  FT_STATUS Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    if (!open_) return FT_INVALID_HANDLE;
    if (count == 0) return FT_OK;
    if (data == nullptr) return FT_INVALID_PARAMETER;
    return stream_.Write(data, count, written, libftdi::TransferTimeout(count, baudRate_));
  }

  FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received) override {
    received = 0;
    if (!open_) return FT_INVALID_HANDLE;
    if (count == 0) return FT_OK;
    if (data == nullptr) return FT_INVALID_PARAMETER;
    return stream_.Read(data, count, received, libftdi::TransferTimeout(count, baudRate_));
  }

  FT_STATUS SetLatencyTimer(std::uint8_t milliseconds) override {
    if (!open_) return FT_INVALID_HANDLE;
    return StatusFor(Call::kSetLatencyTimer, ftdi_set_latency_timer(context_.get(), milliseconds));
  }

  FT_STATUS SetBitMode(std::uint8_t mask, std::uint8_t mode) override {
    if (!open_) return FT_INVALID_HANDLE;
    ftdi_mpsse_mode libftdiMode;
    switch (mode) {
      case 0:
        libftdiMode = BITMODE_RESET;
        break;
      case 1:
        libftdiMode = BITMODE_BITBANG;
        break;
      default:
        return FT_INVALID_PARAMETER;
    }
    return StatusFor(Call::kSetBitMode, ftdi_set_bitmode(context_.get(), mask,
                                                         static_cast<unsigned char>(libftdiMode)));
  }

 private:
  ContextPtr context_;
  BitBangClock clock_;
  libftdi::BitBangStream stream_;
  bool open_ = true;
  // The rate last programmed; it paces the transfer deadlines.
  std::uint32_t baudRate_ = kOpenBaudRate;
};

// The device node libusb opens for `device`; whether this user may read and
// write it decides whether the device can be opened at all.
std::string DeviceNode(libusb_device* device) {
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", libusb_get_bus_number(device),
                libusb_get_device_address(device));
  return node;
}

class LibFtdiDriver final : public DriverBackend {
 public:
  // Lists the chips as CountDevices counts them. The strings are read over the
  // control pipe, which needs no claimed interface, so a chip in use as a
  // serial port is not disturbed; a chip this user may not open keeps them empty.
  FT_STATUS ListDevices(std::vector<DeviceInfo>& devices) override {
    devices.clear();
    ListedChips chips;
    if (const FT_STATUS status = ListChips(chips); status != FT_OK) return status;
    ftdi_context* context = chips.context.get();
    for (ftdi_device_list* entry = chips.list.get(); entry != nullptr; entry = entry->next) {
      DeviceInfo info;
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(entry->dev, &descriptor) == 0) {
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
        info.bcdDevice = descriptor.bcdDevice;
      }
      info.bus = libusb_get_bus_number(entry->dev);
      info.address = libusb_get_device_address(entry->dev);
      const std::string node = DeviceNode(entry->dev);
      info.accessible =
          ::access(node.c_str(), F_OK) != 0 || ::access(node.c_str(), R_OK | W_OK) == 0;
      if (info.accessible) {
        char product[kDescriptionCapacity] = {};
        char serial[kDescriptionCapacity] = {};
        errno = 0;
        const int result =
            ftdi_usb_get_strings2(context, entry->dev, nullptr, 0, product, kDescriptionCapacity,
                                  serial, kDescriptionCapacity);
        const int savedErrno = errno;
        if (context->usb_dev != nullptr) ftdi_usb_close(context);
        if (result >= 0) {
          info.description = product;
          info.serialNumber = serial;
        } else if (result == libftdi::kUsbOpenFailed &&
                   (savedErrno == EACCES || savedErrno == EPERM)) {
          info.accessible = false;
        }
      }
      devices.push_back(std::move(info));
    }
    return FT_OK;
  }

  FT_STATUS CountDevices(std::uint32_t& count) override {
    ListedChips chips;
    if (const FT_STATUS status = ListChips(chips); status != FT_OK) return status;
    count = static_cast<std::uint32_t>(chips.count);
    return FT_OK;
  }

  // Opens the first listed chip whose USB product description equals
  // `description`. The chip is opened in the context that listed it, since a
  // libusb device belongs to the context it came from; that context then
  // stays with the open device. libftdi detaches the kernel's serial driver.
  // A chip this program refuses (FtdiChip.h) is left closed: with no other
  // match the open fails with FT_DEVICE_NOT_OPENED.
  FT_STATUS OpenByDescription(const char* description,
                              std::unique_ptr<OpenDevice>& device) override {
    if (description == nullptr) return FT_INVALID_PARAMETER;
    ListedChips chips;
    if (const FT_STATUS status = ListChips(chips); status != FT_OK) return status;
    ContextPtr& context = chips.context;
    // The instrument is wired to the first port of a chip with several.
    if (const int result = ftdi_set_interface(context.get(), INTERFACE_A); result < 0) {
      return FT_OTHER_ERROR;
    }

    // Without a match, the first chip that could not be opened tells why
    // (usually a missing udev rule); otherwise nothing matched.
    FT_STATUS failure = FT_OK;
    for (ftdi_device_list* entry = chips.list.get(); entry != nullptr; entry = entry->next) {
      char product[kDescriptionCapacity] = {};
      errno = 0;
      const int result = ftdi_usb_get_strings2(context.get(), entry->dev, nullptr, 0, product,
                                               kDescriptionCapacity, nullptr, 0);
      int savedErrno = errno;
      // Some failure paths of libftdi 1.5 leave the device open.
      if (context->usb_dev != nullptr) ftdi_usb_close(context.get());
      if (result < 0) {
        // A chip without a readable product string matches no description.
        if (failure == FT_OK && result == libftdi::kUsbOpenFailed) {
          failure = StatusFor(Call::kGetStrings, result, savedErrno);
        }
        continue;
      }
      if (std::strcmp(product, description) != 0) continue;
      // Only a chip whose bit-bang clock is known draws true time bases.
      libusb_device_descriptor descriptor{};
      const std::optional<BitBangClock> clock =
          libusb_get_device_descriptor(entry->dev, &descriptor) == 0
              ? BitBangClockOf(ChipFromBcdDevice(descriptor.bcdDevice))
              : std::nullopt;
      if (!clock) {
        if (failure == FT_OK) failure = FT_DEVICE_NOT_OPENED;
        continue;
      }

      errno = 0;
      const int opened = ftdi_usb_open_dev(context.get(), entry->dev);
      savedErrno = errno;
      if (opened < 0) {
        if (context->usb_dev != nullptr) ftdi_usb_close(context.get());
        // Held by someone else: an identical chip further on may be free.
        if (failure == FT_OK) failure = StatusFor(Call::kOpen, opened, savedErrno);
        continue;
      }
      chips.list.reset();  // drops the list's references; the open handle keeps its own
      device = std::make_unique<LibFtdiDevice>(std::move(context), *clock);
      return FT_OK;
    }
    return failure != FT_OK ? failure : FT_DEVICE_NOT_FOUND;
  }
};

}  // namespace

std::unique_ptr<DriverBackend> MakeLibFtdiDriver() {
  return std::make_unique<LibFtdiDriver>();
}

}  // namespace ftd2xx
