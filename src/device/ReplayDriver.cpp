#include "device/ReplayDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "device/CaptureFile.h"
#include "device/FileDescriptor.h"
#include "device/SimulatedInstrument.h"

namespace ftd2xx {
namespace {

using device::FileDescriptor;

// Reads the file into `bytes`; returns an empty text or the reason of failure.
std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  // Non-blocking, so that naming a pipe cannot hang the start; it is refused below.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) return std::strerror(errno);
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  const std::string tooLarge =
      "the file is larger than " + std::to_string(kMaxReplayBytes / (1024 * 1024)) + " MiB";
  if (static_cast<std::uint64_t>(status.st_size) > kMaxReplayBytes) return tooLarge;
  // The file is held once: read into a buffer of its size. Only a file that
  // grows while it is read is taken further a chunk at a time; reading one
  // byte past the limit tells a file of exactly the limit, which is
  // accepted, from a larger one.
  constexpr std::size_t kChunk = 64 * 1024;
  try {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t used = 0;
    for (;;) {
      if (used == bytes.size()) {
        std::uint8_t more = 0;
        const ssize_t got = ::read(file.Get(), &more, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::strerror(errno);
        if (got == 0) break;
        if (used >= kMaxReplayBytes) return tooLarge;
        bytes.resize(used + std::min<std::size_t>(kChunk, kMaxReplayBytes + 1 - used));
        bytes[used++] = more;
        continue;
      }
      const ssize_t got = ::read(file.Get(), bytes.data() + used, bytes.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::strerror(errno);
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
  } catch (const std::bad_alloc&) {
    return "not enough memory to hold the file";
  }
  if (bytes.empty()) return "the file is empty";
  return {};
}

class ReplayPort final : public OpenDevice {
 public:
  explicit ReplayPort(std::shared_ptr<ReplayDriver::Capture> capture)
      : capture_(std::move(capture)) {}
  ~ReplayPort() override { Close(); }

  FT_STATUS Close() override {
    if (!capture_) return FT_INVALID_HANDLE;
    capture_->open = false;
    capture_.reset();
    return FT_OK;
  }
  FT_STATUS Purge(std::uint32_t mask) override {
    if (!capture_) return FT_INVALID_HANDLE;
    const std::size_t frame = capture_->frameBytes;
    if ((mask & FT_PURGE_RX) != 0 && frame != 0 && position_ % frame != 0) {
      position_ = (position_ / frame + 1) * frame % capture_->PinStates().size();
    }
    return FT_OK;
  }
  FT_STATUS SetBaudRate(std::uint32_t /*baudRate*/) override { return Status(); }
  FT_STATUS Write(const std::uint8_t* /*data*/, std::uint32_t count,
                  std::uint32_t& written) override {
    written = capture_ ? count : 0;
    return Status();
  }
  FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received) override {
    received = 0;
    if (!capture_) return FT_INVALID_HANDLE;
    if (count > 0 && data == nullptr) return FT_INVALID_PARAMETER;
    const std::span<const std::uint8_t> bytes = capture_->PinStates();
    for (std::uint32_t done = 0; done < count;) {
      const std::size_t chunk = std::min<std::size_t>(count - done, bytes.size() - position_);
      std::memcpy(data + done, bytes.data() + position_, chunk);
      done += static_cast<std::uint32_t>(chunk);
      position_ = (position_ + chunk) % bytes.size();
    }
    received = count;
    return FT_OK;
  }
  FT_STATUS SetLatencyTimer(std::uint8_t /*milliseconds*/) override { return Status(); }
  FT_STATUS SetBitMode(std::uint8_t /*mask*/, std::uint8_t /*mode*/) override { return Status(); }
  std::optional<std::uint32_t> FixedBaudRate() const override {
    return capture_ ? capture_->baudRate : std::nullopt;
  }

 private:
  FT_STATUS Status() const { return capture_ ? FT_OK : FT_INVALID_HANDLE; }

  std::shared_ptr<ReplayDriver::Capture> capture_;
  std::size_t position_ = 0;  // index of the next byte a read returns
};

}  // namespace

std::unique_ptr<ReplayDriver> ReplayDriver::Open(const std::string& path, std::string& error) {
  auto capture = std::make_shared<Capture>();
  const std::string reason = ReadWholeFile(path, capture->bytes);
  if (!reason.empty()) {
    error = "Cannot read replay file \"" + path + "\": " + reason;
    return nullptr;
  }
  if (device::HasCaptureMagic(capture->bytes)) {
    std::string invalid;
    const auto header = device::ParseCapture(capture->bytes, invalid);
    if (!header) {
      error = "Cannot read replay file \"" + path + "\": " + invalid;
      return nullptr;
    }
    capture->start = device::kCaptureHeaderBytes;
    capture->frameBytes = header->frameBytes;
    capture->baudRate = header->baudRate;
  }
  error.clear();
  return std::unique_ptr<ReplayDriver>(new ReplayDriver(std::move(capture)));
}

ReplayDriver::ReplayDriver(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}

FT_STATUS ReplayDriver::CountDevices(std::uint32_t& count) {
  count = 1;
  return FT_OK;
}

FT_STATUS ReplayDriver::ListDevices(std::vector<DeviceInfo>& devices) {
  devices = {SimulatedDeviceInfo("REPLAY")};
  return FT_OK;
}

FT_STATUS ReplayDriver::OpenByDescription(const char* description,
                                          std::unique_ptr<OpenDevice>& device) {
  if (description == nullptr || std::strcmp(description, kInstrumentDescription) != 0) {
    return FT_DEVICE_NOT_FOUND;
  }
  if (capture_->open) return FT_DEVICE_NOT_OPENED;
  capture_->open = true;
  device = std::make_unique<ReplayPort>(capture_);
  return FT_OK;
}

}  // namespace ftd2xx
