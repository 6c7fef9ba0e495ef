// libusb-1.0 as libftdi1 and the program use it, with one emulated FTDI chip
// (an FT232R unless told otherwise) on the bus instead of real hardware. Built as libusb-1.0.so.0
// for the tests only; see UsbEmulatorControl.h for how it is set up.

#include <libusb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/Ftd2xx.h"
#include "device/Signal.h"
#include "usbemu/ChipModels.h"
#include "usbemu/EmulatedChip.h"
#include "usbemu/UsbEmulatorControl.h"

struct libusb_context {
  bool isDefault = false;
};

// One per listing, as libusb makes them; it stands for the chip plugged in
// as `generation`.
struct libusb_device {
  libusb_context* context = nullptr;
  std::uint64_t generation = 0;
  std::uint8_t address = 0;
  int references = 1;
};

struct libusb_device_handle {
  libusb_device* device = nullptr;
};

namespace usbemu {
namespace {

constexpr std::uint8_t kBusNumber = 250;  // no real bus has it
// Port A's pipes; port p (0 for A) has 0x81 + 2p and 0x02 + 2p.
constexpr std::uint8_t kWriteEndpoint = 0x02;
constexpr std::uint8_t kReadEndpoint = 0x81;
constexpr std::uint8_t kFirstAddress = 5;
constexpr double kNever = std::numeric_limits<double>::infinity();
// How often the plug file is looked at, and the longest sleep in the event loop.
constexpr double kPollSeconds = 0.01;

struct Options {
  const ChipModel* chip = &DefaultChipModel();
  ftd2xx::SignalOptions signal;
  int noise = 1;
  std::uint32_t seed = 1;
  std::string description = ftd2xx::kInstrumentDescription;
  std::string serial = "TVX00001";
  bool accessDenied = false;
  bool claimed = false;
  std::uint64_t unplugAt = 0;
  double replugAfter = 0.0;
  std::uint64_t stallAt = 0;
  double stallFor = 0.0;
  bool shortPackets = false;
  std::string plugFile;
  bool startUnplugged = false;
};

bool ParseCount(std::string_view text, std::uint64_t& count) {
  const std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || errno != 0 || digits[0] == '-') return false;
  count = value;
  return true;
}

bool ParseSeconds(std::string_view text, double& seconds) {
  const std::string digits(text);
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  if (digits.empty() || *end != '\0' || !std::isfinite(value) || value < 0) return false;
  seconds = value;
  return true;
}

std::optional<Options> ParseOptions(std::string_view text, std::string& error) {
  Options options;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    std::uint64_t count = 0;
    bool good = true;
    if (key == "chip") {
      options.chip = ChipModelNamed(value);
      good = options.chip != nullptr;
    } else if (key == "signal") {
      const auto signal = ftd2xx::ParseSignal(value, error);
      if (!signal) return std::nullopt;
      options.signal = *signal;
    } else if (key == "noise") {
      good = ParseCount(value, count) && count <= 255;
      options.noise = static_cast<int>(count);
    } else if (key == "seed") {
      good = ParseCount(value, count);
      options.seed = static_cast<std::uint32_t>(count);
    } else if (key == "description") {
      options.description = value;
    } else if (key == "serial") {
      options.serial = value;
    } else if (key == "access-denied") {
      options.accessDenied = true;
    } else if (key == "claimed") {
      options.claimed = true;
    } else if (key == "unplug-at") {
      good = ParseCount(value, options.unplugAt) && options.unplugAt > 0;
    } else if (key == "replug-after") {
      good = ParseSeconds(value, options.replugAfter);
    } else if (key == "stall-at") {
      good = ParseCount(value, options.stallAt) && options.stallAt > 0;
    } else if (key == "stall-for") {
      good = ParseSeconds(value, options.stallFor);
    } else if (key == "short-packets") {
      options.shortPackets = true;
    } else if (key == "plug-file") {
      options.plugFile = value;
      good = !value.empty();
    } else if (key == "unplugged") {
      options.startUnplugged = true;
    } else {
      error = "unknown option \"" + std::string(item) + "\"";
      return std::nullopt;
    }
    if (!good) {
      error = "bad value in \"" + std::string(item) + "\"";
      return std::nullopt;
    }
  }
  return options;
}

// A bulk transfer the chip has finished with, waiting for the owner's event
// handling to hand it back.
struct Done {
  libusb_transfer* transfer;
  libusb_context* context;
  libusb_transfer_status status;
  std::vector<std::uint8_t> data;  // IN transfers
  int length;
};

struct InFlight {
  libusb_transfer* transfer;
  libusb_context* context;
  std::uint64_t id;
  double deadline;
};

// The one USB bus of the process, with the chip on it.
class Bus {
 public:
  static Bus& Instance() {
    static Bus bus;
    return bus;
  }

  std::mutex mutex;

  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
  }

  int Configure(const char* text) {
    std::string error;
    const auto options = ParseOptions(text != nullptr ? text : "", error);
    if (!options) {
      std::fprintf(stderr, "usbemu: %s\n", error.c_str());
      return -1;
    }
    Unplug(Now());
    options_ = *options;
    submissions_ = 0;
    unplugDone_ = false;
    stallDone_ = false;
    stalled_ = false;
    unpluggedAt_ = kNever;
    lastFileCheck_ = -kNever;
    nextAddress_ = kFirstAddress;
    if (!options_.startUnplugged && options_.plugFile.empty()) Plug();
    Refresh(Now());
    return 0;
  }

  void SetAttached(bool attached) {
    if (attached && !attached_) Plug();
    if (!attached && attached_) Unplug(Now());
  }

  bool Present(const libusb_device* device) const {
    return attached_ && device->generation == generation_;
  }

  // Brings the bus up to `now`: plugging, the stall's end, the chip's clock
  // and the transfers it finished or that ran out of time.
  void Refresh(double now) {
    if (!options_.plugFile.empty() && now - lastFileCheck_ >= kPollSeconds) {
      lastFileCheck_ = now;
      struct stat status {};
      const bool exists = ::stat(options_.plugFile.c_str(), &status) == 0;
      if (exists && !attached_) Plug();
      if (!exists && attached_) Unplug(now);
    }
    if (!attached_ && options_.replugAfter > 0 && now >= unpluggedAt_ + options_.replugAfter &&
        options_.plugFile.empty()) {
      Plug();
    }
    if (!attached_) return;
    if (stalled_ && options_.stallFor > 0 && now >= stallStart_ + options_.stallFor) {
      stalled_ = false;
      chip_->SetStalled(false);
    }
    for (Finished& finished : chip_->Advance(now)) {
      Finish(finished, LIBUSB_TRANSFER_COMPLETED);
    }
    for (std::size_t i = 0; i < inFlight_.size();) {
      if (inFlight_[i].deadline > now) {
        ++i;
        continue;
      }
      Finished partial;
      if (chip_->Cancel(inFlight_[i].id, partial, now)) {
        Finish(partial, LIBUSB_TRANSFER_TIMED_OUT);
      } else {
        ++i;
      }
    }
  }

  int Submit(libusb_transfer* transfer) {
    const double now = Now();
    Refresh(now);
    libusb_device_handle* handle = transfer->dev_handle;
    if (handle == nullptr) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Present(handle->device)) return LIBUSB_ERROR_NO_DEVICE;
    if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK) return LIBUSB_ERROR_NOT_SUPPORTED;
    if (transfer->endpoint != kWriteEndpoint && transfer->endpoint != kReadEndpoint) {
      return LIBUSB_ERROR_PIPE;
    }
    if (transfer->length < 0 || (transfer->length > 0 && transfer->buffer == nullptr)) {
      return LIBUSB_ERROR_INVALID_PARAM;
    }
    ++submissions_;
    if (options_.unplugAt != 0 && submissions_ >= options_.unplugAt && !unplugDone_) {
      unplugDone_ = true;
      Unplug(now);
      return LIBUSB_ERROR_NO_DEVICE;
    }
    if (options_.stallAt != 0 && submissions_ >= options_.stallAt && !stallDone_) {
      stallDone_ = true;
      stalled_ = true;
      stallStart_ = now;
      chip_->SetStalled(true);
    }
    const std::uint64_t id = ++lastId_;
    const auto length = static_cast<std::size_t>(transfer->length);
    if (transfer->endpoint == kReadEndpoint) {
      chip_->QueueIn(id, length, now);
    } else {
      chip_->QueueOut(id, transfer->buffer, length, now);
    }
    const double deadline = transfer->timeout == 0 ? kNever : now + transfer->timeout / 1000.0;
    inFlight_.push_back(InFlight{transfer, handle->device->context, id, deadline});
    return 0;
  }

  int Cancel(libusb_transfer* transfer) {
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const InFlight& f) { return f.transfer == transfer; });
    if (it == inFlight_.end()) return LIBUSB_ERROR_NOT_FOUND;
    Finished partial;
    if (chip_ && chip_->Cancel(it->id, partial, Now())) {
      Finish(partial, LIBUSB_TRANSFER_CANCELLED);
    } else {
      done_.push_back(Done{transfer, it->context, LIBUSB_TRANSFER_CANCELLED, {}, 0});
      inFlight_.erase(it);
    }
    return 0;
  }

  // The interface is held by one handle at a time, and by none while another
  // program holds it.
  bool Claim(libusb_device_handle* handle) {
    if (options_.claimed || (claimant_ != nullptr && claimant_ != handle)) return false;
    claimant_ = handle;
    return true;
  }
  void Release(libusb_device_handle* handle) {
    if (claimant_ == handle) claimant_ = nullptr;
  }

  // Forgets the transfers of a handle being closed.
  void Forget(libusb_device_handle* handle) {
    for (std::size_t i = 0; i < inFlight_.size();) {
      if (inFlight_[i].transfer->dev_handle != handle) {
        ++i;
        continue;
      }
      Finished partial;
      if (chip_) chip_->Cancel(inFlight_[i].id, partial, Now());
      inFlight_.erase(inFlight_.begin() + static_cast<long>(i));
    }
    std::erase_if(done_, [&](const Done& d) { return d.transfer->dev_handle == handle; });
  }

  std::vector<Done> TakeDone(libusb_context* context) {
    std::vector<Done> taken;
    for (std::size_t i = 0; i < done_.size();) {
      if (done_[i].context == context) {
        taken.push_back(std::move(done_[i]));
        done_.erase(done_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    return taken;
  }

  // When something could next happen for transfers: the chip's next finish,
  // a timeout, or the next look at the plug file.
  double NextEvent(double now) const {
    double next = now + kPollSeconds;
    if (chip_) next = std::min(next, chip_->NextFinish(now));
    for (const InFlight& f : inFlight_) next = std::min(next, f.deadline);
    return next;
  }

  int ControlTransfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                      std::uint16_t value, std::uint16_t index, unsigned char* data,
                      std::uint16_t length) {
    const double now = Now();
    Refresh(now);
    if (!Present(handle->device)) return LIBUSB_ERROR_NO_DEVICE;
    if ((requestType & LIBUSB_REQUEST_TYPE_VENDOR) == 0) return LIBUSB_ERROR_PIPE;
    const int result = chip_->Control(request, value, index, {data, data ? length : 0u}, now);
    return result < 0 ? LIBUSB_ERROR_PIPE : result;
  }

  std::size_t TakeCodes(std::uint8_t* codes, std::size_t capacity) {
    if (!chip_) return 0;
    Refresh(Now());
    const std::vector<std::uint8_t> taken = chip_->TakeCodes();
    if (codes != nullptr) std::copy_n(taken.begin(), std::min(capacity, taken.size()), codes);
    return taken.size();
  }

  libusb_device* NewListing(libusb_context* context) {
    if (!attached_) return nullptr;
    return new libusb_device{context, generation_, address_, 1};
  }

  const Options& options() const { return options_; }
  std::uint64_t submissions() const { return submissions_; }

 private:
  Bus() {
    std::string error;
    const char* text = std::getenv("TARVIX_USBEMU");
    if (auto options = ParseOptions(text != nullptr ? text : "", error)) {
      options_ = *options;
    } else {
      std::fprintf(stderr, "usbemu: TARVIX_USBEMU: %s\n", error.c_str());
    }
    if (!options_.startUnplugged && options_.plugFile.empty()) Plug();
  }

  void Plug() {
    ++generation_;
    address_ = nextAddress_;
    nextAddress_ = static_cast<std::uint8_t>(address_ % 127 + 1);
    chip_ = std::make_unique<EmulatedChip>(*options_.chip, options_.signal, options_.noise,
                                           options_.seed + static_cast<std::uint32_t>(generation_));
    chip_->SetShortPackets(options_.shortPackets);
    claimant_ = nullptr;
    stalled_ = false;
    attached_ = true;
    unpluggedAt_ = kNever;
  }

  void Unplug(double now) {
    if (!attached_) return;
    for (const InFlight& f : inFlight_) {
      done_.push_back(Done{f.transfer, f.context, LIBUSB_TRANSFER_NO_DEVICE, {}, 0});
    }
    inFlight_.clear();
    chip_.reset();
    attached_ = false;
    unpluggedAt_ = now;
  }

  void Finish(Finished& finished, libusb_transfer_status status) {
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const InFlight& f) { return f.id == finished.id; });
    if (it == inFlight_.end()) return;
    const bool in = it->transfer->endpoint == kReadEndpoint;
    const int length = static_cast<int>(in ? finished.data.size() : finished.taken);
    done_.push_back(Done{it->transfer, it->context, status, std::move(finished.data), length});
    inFlight_.erase(it);
  }

  const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  Options options_;
  bool attached_ = false;
  std::uint64_t generation_ = 0;
  std::uint8_t address_ = kFirstAddress;
  std::uint8_t nextAddress_ = kFirstAddress;  // a replugged chip gets a new address
  std::unique_ptr<EmulatedChip> chip_;
  libusb_device_handle* claimant_ = nullptr;
  std::uint64_t submissions_ = 0;
  std::uint64_t lastId_ = 0;
  bool unplugDone_ = false;
  bool stallDone_ = false;
  bool stalled_ = false;
  double stallStart_ = 0.0;
  double unpluggedAt_ = kNever;
  double lastFileCheck_ = -kNever;
  std::vector<InFlight> inFlight_;
  std::vector<Done> done_;
};

// The chip the bus stands for, plugged in or not.
const ChipModel& ChipOfBus() {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return *bus.options().chip;
}

libusb_context* DefaultContext() {
  static libusb_context context{true};
  return &context;
}

libusb_context* ContextOf(libusb_context* context) {
  return context != nullptr ? context : DefaultContext();
}

// Hands back the finished transfers of `context`, waiting up to `timeout`
// seconds for one, or until *completed is set.
int HandleEvents(libusb_context* context, double timeout, int* completed) {
  Bus& bus = Bus::Instance();
  context = ContextOf(context);
  const double deadline = bus.Now() + timeout;
  for (;;) {
    std::vector<Done> done;
    double wake = 0.0;
    double now = 0.0;
    {
      const std::lock_guard lock(bus.mutex);
      now = bus.Now();
      bus.Refresh(now);
      done = bus.TakeDone(context);
      wake = std::min(deadline, bus.NextEvent(now));
    }
    for (Done& d : done) {
      libusb_transfer* transfer = d.transfer;
      const int copied = std::min(d.length, transfer->length);
      if (!d.data.empty())
        std::memcpy(transfer->buffer, d.data.data(), static_cast<std::size_t>(copied));
      transfer->status = d.status;
      transfer->actual_length = copied;
      const bool freeIt = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
      if (transfer->callback != nullptr) transfer->callback(transfer);
      if (freeIt) libusb_free_transfer(transfer);
    }
    if (!done.empty() || (completed != nullptr && *completed) || now >= deadline) return 0;
    // At least a tenth of a millisecond, so that a finish due now can happen.
    const double pause = std::max(wake - now, 0.0001);
    std::this_thread::sleep_for(std::chrono::duration<double>(pause));
  }
}

double Seconds(const timeval* tv) {
  if (tv == nullptr) return 60.0;
  return static_cast<double>(tv->tv_sec) + static_cast<double>(tv->tv_usec) / 1e6;
}

}  // namespace
}  // namespace usbemu

using usbemu::Bus;

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
  Bus::Instance();  // reads TARVIX_USBEMU
  if (context != nullptr) *context = new libusb_context{};
  return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
  if (context != nullptr && !context->isDefault) delete context;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  bus.Refresh(bus.Now());
  auto** devices = static_cast<libusb_device**>(std::calloc(2, sizeof(libusb_device*)));
  if (devices == nullptr) return LIBUSB_ERROR_NO_MEM;
  devices[0] = bus.NewListing(usbemu::ContextOf(context));
  *list = devices;
  return devices[0] != nullptr ? 1 : 0;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unrefDevices) {
  if (list == nullptr) return;
  if (unrefDevices != 0) {
    for (libusb_device** device = list; *device != nullptr; ++device) libusb_unref_device(*device);
  }
  std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
  const std::lock_guard lock(Bus::Instance().mutex);
  ++device->references;
  return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
  if (device == nullptr) return;
  bool last = false;
  {
    const std::lock_guard lock(Bus::Instance().mutex);
    last = --device->references == 0;
  }
  if (last) delete device;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* /*device*/) {
  return usbemu::kBusNumber;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
  return device->address;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* /*device*/,
                                             struct libusb_device_descriptor* descriptor) {
  const usbemu::ChipModel& chip = usbemu::ChipOfBus();
  *descriptor = libusb_device_descriptor{};
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor->bcdUSB = 0x0200;
  descriptor->bMaxPacketSize0 = 8;
  descriptor->idVendor = ftd2xx::kFtdiVendorId;
  descriptor->idProduct = chip.productId;
  descriptor->bcdDevice = chip.bcdDevice;
  descriptor->iManufacturer = 1;
  descriptor->iProduct = 2;
  descriptor->iSerialNumber = 3;
  descriptor->bNumConfigurations = 1;
  return 0;
}

namespace {
// The configuration descriptor and everything it points to, in one block:
// one interface per port, each with its two bulk endpoints.
constexpr int kMaxPorts = 4;
struct ConfigBlock {
  libusb_config_descriptor config;
  libusb_interface interfaces[kMaxPorts];
  libusb_interface_descriptor settings[kMaxPorts];
  libusb_endpoint_descriptor endpoints[kMaxPorts][2];
};
}  // namespace

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* /*device*/, uint8_t index,
                                             struct libusb_config_descriptor** config) {
  if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
  const usbemu::ChipModel& chip = usbemu::ChipOfBus();
  auto* block = new ConfigBlock{};
  for (int port = 0; port < chip.ports && port < kMaxPorts; ++port) {
    for (int i = 0; i < 2; ++i) {
      libusb_endpoint_descriptor& endpoint = block->endpoints[port][i];
      endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
      endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
      endpoint.bEndpointAddress = static_cast<std::uint8_t>(
          (i == 0 ? usbemu::kReadEndpoint : usbemu::kWriteEndpoint) + 2 * port);
      endpoint.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
      endpoint.wMaxPacketSize = static_cast<std::uint16_t>(chip.packetBytes);
    }
    libusb_interface_descriptor& setting = block->settings[port];
    setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
    setting.bDescriptorType = LIBUSB_DT_INTERFACE;
    setting.bInterfaceNumber = static_cast<std::uint8_t>(port);
    setting.bNumEndpoints = 2;
    setting.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    setting.endpoint = block->endpoints[port];
    block->interfaces[port].altsetting = &setting;
    block->interfaces[port].num_altsetting = 1;
  }
  block->config.bLength = LIBUSB_DT_CONFIG_SIZE;
  block->config.bDescriptorType = LIBUSB_DT_CONFIG;
  block->config.bNumInterfaces = static_cast<std::uint8_t>(chip.ports);
  block->config.bConfigurationValue = 1;
  block->config.MaxPower = 45;  // 90 mA
  block->config.interface = block->interfaces;
  *config = &block->config;
  return 0;
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
  // The descriptor is the block's first member.
  delete reinterpret_cast<ConfigBlock*>(config);
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  bus.Refresh(bus.Now());
  if (!bus.Present(device)) {
    errno = ENODEV;
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (bus.options().accessDenied) {
    errno = EACCES;  // what opening the device node says
    return LIBUSB_ERROR_ACCESS;
  }
  ++device->references;
  *handle = new libusb_device_handle{device};
  return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
  if (handle == nullptr) return;
  libusb_device* device = handle->device;
  {
    const std::lock_guard lock(Bus::Instance().mutex);
    Bus::Instance().Forget(handle);
    Bus::Instance().Release(handle);
  }
  delete handle;
  libusb_unref_device(device);
}

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* handle, int* config) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  if (!bus.Present(handle->device)) return LIBUSB_ERROR_NO_DEVICE;
  *config = 1;
  return 0;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int /*config*/) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.Present(handle->device) ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  if (!bus.Present(handle->device)) return LIBUSB_ERROR_NO_DEVICE;
  if (number != 0) return LIBUSB_ERROR_NOT_FOUND;
  if (!bus.Claim(handle)) {
    errno = EBUSY;
    return LIBUSB_ERROR_BUSY;
  }
  return 0;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int /*number*/) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  bus.Release(handle);
  return bus.Present(handle->device) ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* /*handle*/, int /*number*/) {
  errno = ENODATA;
  return LIBUSB_ERROR_NOT_FOUND;  // no kernel driver holds the emulated chip
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* /*handle*/,
                                                     int /*enable*/) {
  return 0;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* data, int length) {
  Bus& bus = Bus::Instance();
  std::string text;
  {
    const std::lock_guard lock(bus.mutex);
    if (!bus.Present(handle->device)) return LIBUSB_ERROR_NO_DEVICE;
    switch (index) {
      case 1:
        text = "FTDI";
        break;
      case 2:
        text = bus.options().description;
        break;
      case 3:
        text = bus.options().serial;
        break;
      default:
        return LIBUSB_ERROR_PIPE;
    }
  }
  if (data == nullptr || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
  const int copied = std::min(static_cast<int>(text.size()), length - 1);
  std::memcpy(data, text.data(), static_cast<std::size_t>(copied));
  data[copied] = '\0';
  return copied;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length,
                                        unsigned int /*timeout*/) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.ControlTransfer(handle, requestType, request, value, index, data, length);
}

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
  if (isoPackets < 0) return nullptr;
  const std::size_t size = sizeof(libusb_transfer) + static_cast<std::size_t>(isoPackets) *
                                                         sizeof(libusb_iso_packet_descriptor);
  auto* transfer = static_cast<libusb_transfer*>(std::calloc(1, size));
  if (transfer != nullptr) transfer->num_iso_packets = isoPackets;
  return transfer;
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
  if (transfer == nullptr) return;
  if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) std::free(transfer->buffer);
  std::free(transfer);
}

int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.Submit(transfer);
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.Cancel(transfer);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, struct timeval* tv,
                                                       int* completed) {
  return usbemu::HandleEvents(context, usbemu::Seconds(tv), completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* context, struct timeval* tv) {
  return usbemu::HandleEvents(context, usbemu::Seconds(tv), nullptr);
}

namespace {
void LIBUSB_CALL MarkCompleted(libusb_transfer* transfer) {
  *static_cast<int*>(transfer->user_data) = 1;
}
}  // namespace

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (transfer == nullptr) return LIBUSB_ERROR_NO_MEM;
  int completed = 0;
  libusb_fill_bulk_transfer(transfer, handle, endpoint, data, length, &MarkCompleted, &completed,
                            timeout);
  const int submitted = libusb_submit_transfer(transfer);
  if (submitted != 0) {
    libusb_free_transfer(transfer);
    return submitted;
  }
  libusb_context* context = handle->device->context;
  while (completed == 0) usbemu::HandleEvents(context, 0.1, &completed);
  if (transferred != nullptr) *transferred = transfer->actual_length;
  int result = 0;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
      break;
    case LIBUSB_TRANSFER_TIMED_OUT:
      result = LIBUSB_ERROR_TIMEOUT;
      break;
    case LIBUSB_TRANSFER_NO_DEVICE:
      result = LIBUSB_ERROR_NO_DEVICE;
      break;
    case LIBUSB_TRANSFER_STALL:
      result = LIBUSB_ERROR_PIPE;
      break;
    case LIBUSB_TRANSFER_OVERFLOW:
      result = LIBUSB_ERROR_OVERFLOW;
      break;
    default:
      result = LIBUSB_ERROR_IO;
  }
  libusb_free_transfer(transfer);
  return result;
}

int tarvix_usbemu_configure(const char* options) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.Configure(options);
}

void tarvix_usbemu_set_attached(int attached) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  bus.SetAttached(attached != 0);
}

std::uint64_t tarvix_usbemu_bulk_submissions(void) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.submissions();
}

std::size_t tarvix_usbemu_take_codes(std::uint8_t* codes, std::size_t capacity) {
  Bus& bus = Bus::Instance();
  const std::lock_guard lock(bus.mutex);
  return bus.TakeCodes(codes, capacity);
}

}  // extern "C"
