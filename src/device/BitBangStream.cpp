#include "device/BitBangStream.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "device/LibFtdiDriver.h"

namespace ftd2xx::libftdi {

namespace {

// Reads kept in flight and their size: 16 KiB in all, 45 ms of samples at
// the fastest time base. A read ends only when full (or at a short packet),
// so a small one lets the last bytes of a cycle through soon after they are
// sampled: eight packets, 496 samples, 5 ms at 10 ms/div.
constexpr std::size_t kReadTransfers = 32;
constexpr int kReadTransferBytes = 512;
// Received data is held up to this much; beyond it reads pause until the
// caller takes some, as the chip's own buffer then fills and drops samples.
constexpr std::size_t kMaxReceived = 4u << 20;
// The two modem-status bytes at the start of every packet from the chip.
constexpr int kStatusBytes = 2;
// Longest wait inside one event-handling call, so deadlines are kept.
constexpr auto kEventSlice = std::chrono::milliseconds(100);
// How long cancelled transfers may take to come back.
constexpr auto kCancelWait = std::chrono::seconds(2);

}  // namespace

BitBangStream::BitBangStream(const StreamEndpoints& endpoints)
    : endpoints_(endpoints),
      readBuffers_(kReadTransfers, std::vector<std::uint8_t>(kReadTransferBytes)),
      readInFlight_(kReadTransfers, false) {
  for (std::size_t i = 0; i < kReadTransfers; ++i) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
      failure_ = FT_INSUFFICIENT_RESOURCES;
      break;
    }
    libusb_fill_bulk_transfer(transfer, endpoints_.handle, endpoints_.readEndpoint,
                              readBuffers_[i].data(), kReadTransferBytes, &ReadFinished, this, 0);
    reads_.push_back(transfer);
  }
  write_ = libusb_alloc_transfer(0);
  if (write_ == nullptr) failure_ = FT_INSUFFICIENT_RESOURCES;
}

BitBangStream::~BitBangStream() {
  Stop();
  if (leaked_) return;
  for (libusb_transfer* transfer : reads_) libusb_free_transfer(transfer);
  if (write_ != nullptr) libusb_free_transfer(write_);
}

void BitBangStream::ReadFinished(libusb_transfer* transfer) {
  static_cast<BitBangStream*>(transfer->user_data)->OnReadFinished(transfer);
}

void BitBangStream::WriteFinished(libusb_transfer* transfer) {
  auto* stream = static_cast<BitBangStream*>(transfer->user_data);
  stream->writeInFlight_ = false;
  // Stalled, timed out, gone: the chip is in doubt. A cancel is a purge's.
  if (transfer->status != LIBUSB_TRANSFER_COMPLETED &&
      transfer->status != LIBUSB_TRANSFER_CANCELLED) {
    stream->Fail(FT_IO_ERROR);
  }
}

void BitBangStream::OnReadFinished(libusb_transfer* transfer) {
  const auto slot =
      static_cast<std::size_t>(std::find(reads_.begin(), reads_.end(), transfer) - reads_.begin());
  readInFlight_[slot] = false;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
    case LIBUSB_TRANSFER_TIMED_OUT:
      break;
    case LIBUSB_TRANSFER_CANCELLED:
      return;  // dropped by a purge or the close
    default:   // stalled, gone, or an error on the bus
      Fail(FT_IO_ERROR);
      return;
  }
  // Every packet, full or short, starts with the status bytes.
  const int packet = std::max(endpoints_.packetSize, kStatusBytes + 1);
  const std::uint8_t* data = transfer->buffer;
  for (int offset = 0; offset < transfer->actual_length; offset += packet) {
    const int length = std::min(packet, transfer->actual_length - offset);
    if (length > kStatusBytes) {
      received_.insert(received_.end(), data + offset + kStatusBytes, data + offset + length);
    }
  }
  if (reading_ && failure_ == FT_OK && Available() < kMaxReceived) Submit(slot);
}

void BitBangStream::Submit(std::size_t slot) {
  const int result = libusb_submit_transfer(reads_[slot]);
  if (result != 0) {
    Fail(StatusFor(Call::kUsb, result));
    return;
  }
  readInFlight_[slot] = true;
}

void BitBangStream::StartReading() {
  reading_ = true;
  for (std::size_t i = 0; i < reads_.size() && failure_ == FT_OK; ++i) {
    if (!readInFlight_[i] && Available() < kMaxReceived) Submit(i);
  }
}

void BitBangStream::Fail(FT_STATUS status) {
  if (failure_ == FT_OK) failure_ = status;
}

std::uint32_t BitBangStream::Available() const {
  return static_cast<std::uint32_t>(received_.size() - receivedStart_);
}

void BitBangStream::HandleEvents(Clock::time_point deadline) {
  const auto left =
      std::clamp(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()),
                 std::chrono::microseconds(0), std::chrono::microseconds(kEventSlice));
  timeval wait{};
  wait.tv_sec = static_cast<decltype(wait.tv_sec)>(left.count() / 1'000'000);
  wait.tv_usec = static_cast<decltype(wait.tv_usec)>(left.count() % 1'000'000);
  const int result = libusb_handle_events_timeout_completed(endpoints_.context, &wait, nullptr);
  if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED) Fail(StatusFor(Call::kUsb, result));
}

bool BitBangStream::WaitForWrite(Clock::time_point deadline) {
  while (writeInFlight_ && Clock::now() < deadline) HandleEvents(deadline);
  return !writeInFlight_;
}

FT_STATUS BitBangStream::Write(const std::uint8_t* data, std::uint32_t count,
                               std::uint32_t& written, std::chrono::milliseconds timeout) {
  written = 0;
  // One write at a time: an earlier one ends by its own timeout at the latest.
  if (writeInFlight_ && !WaitForWrite(Clock::now() + timeout + std::chrono::seconds(1))) {
    CancelAndWait(false, true);
    Fail(FT_IO_ERROR);
  }
  if (failure_ != FT_OK) return failure_;
  // Reads first, so that no sample of this write is lost.
  StartReading();
  if (failure_ != FT_OK) return failure_;
  writeBuffer_.assign(data, data + std::min<std::uint32_t>(count, INT_MAX));
  const auto timeoutMs = static_cast<unsigned int>(
      std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, UINT_MAX));
  libusb_fill_bulk_transfer(write_, endpoints_.handle, endpoints_.writeEndpoint,
                            writeBuffer_.data(), static_cast<int>(writeBuffer_.size()),
                            &WriteFinished, this, timeoutMs);
  const int submitted = libusb_submit_transfer(write_);
  if (submitted != 0) {
    Fail(StatusFor(Call::kUsb, submitted));
    return failure_;
  }
  writeInFlight_ = true;
  written = static_cast<std::uint32_t>(writeBuffer_.size());
  return FT_OK;
}

FT_STATUS BitBangStream::Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received,
                              std::chrono::milliseconds timeout) {
  received = 0;
  const Clock::time_point deadline = Clock::now() + timeout;
  StartReading();
  // While a write is still going out, more bytes are on their way: the
  // write's own timeout bounds the wait then.
  while (Available() < count && failure_ == FT_OK && (Clock::now() < deadline || writeInFlight_)) {
    HandleEvents(writeInFlight_ ? std::max(deadline, Clock::now() + kEventSlice) : deadline);
    StartReading();  // reads paused while the buffer was full
  }
  received = std::min(count, Available());
  if (received > 0) std::memcpy(data, received_.data() + receivedStart_, received);
  receivedStart_ += received;
  if (receivedStart_ == received_.size()) {
    received_.clear();
    receivedStart_ = 0;
  } else if (receivedStart_ > kMaxReceived) {
    received_.erase(received_.begin(), received_.begin() + static_cast<long>(receivedStart_));
    receivedStart_ = 0;
  }
  return received == count || failure_ == FT_OK ? FT_OK : failure_;
}

void BitBangStream::DropReceived() {
  CancelAndWait(true, false);
  received_.clear();
  receivedStart_ = 0;
}

void BitBangStream::DropUnsent() {
  CancelAndWait(false, true);
}

void BitBangStream::Stop() {
  CancelAndWait(true, true);
}

void BitBangStream::CancelAndWait(bool reads, bool write) {
  if (reads) {
    reading_ = false;
    for (std::size_t i = 0; i < reads_.size(); ++i) {
      if (readInFlight_[i]) libusb_cancel_transfer(reads_[i]);
    }
  }
  if (write && writeInFlight_) libusb_cancel_transfer(write_);
  const auto busy = [&] {
    return (reads &&
            std::find(readInFlight_.begin(), readInFlight_.end(), true) != readInFlight_.end()) ||
           (write && writeInFlight_);
  };
  const Clock::time_point deadline = Clock::now() + kCancelWait;
  while (busy() && Clock::now() < deadline) HandleEvents(deadline);
  if (busy()) {
    leaked_ = true;
    Fail(FT_IO_ERROR);
  }
}

}  // namespace ftd2xx::libftdi
