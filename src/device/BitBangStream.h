#pragma once
// The bulk pipes of an open FTDI chip, driven with libusb's asynchronous
// transfers.
//
// In asynchronous bit-bang mode the chip samples its pins at the byte clock
// whether or not anyone reads, and holds only 256 samples. Reads must already
// be waiting in the host while the chip clocks a write out, or the samples of
// that write are lost: a blocking write followed by a read (libftdi's
// ftdi_write_data, then ftdi_read_data) keeps none but the last 256. So the
// stream keeps reads in flight from the first write or read until the
// received data is dropped (a purge) or the stream stops, strips the two
// modem-status bytes that begin every packet from the chip and queues the
// rest for Read.
//
// libusb's events are handled only inside the calls below, on the caller's
// thread; nothing runs in the background.

#include <chrono>
#include <cstdint>
#include <vector>

#include "device/Ftd2xx.h"

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace ftd2xx::libftdi {

struct StreamEndpoints {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  unsigned char writeEndpoint = 0;  // host to chip
  unsigned char readEndpoint = 0;   // chip to host
  int packetSize = 64;              // the read endpoint's largest packet
};

class BitBangStream {
 public:
  explicit BitBangStream(const StreamEndpoints& endpoints);
  // Ends every transfer first.
  ~BitBangStream();
  BitBangStream(const BitBangStream&) = delete;
  BitBangStream& operator=(const BitBangStream&) = delete;

  // Hands `count` bytes to the chip and returns without waiting for them to
  // be clocked out (a write still in flight is waited for first): FT_OK with
  // all of them counted in `written`. A write that then fails, or that the
  // chip does not take within `timeout`, fails the reads that follow.
  FT_STATUS Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written,
                  std::chrono::milliseconds timeout);
  // Returns once `count` bytes have arrived, or with the bytes there are when
  // `timeout` has passed and no write is still going out (both FT_OK, as the
  // D2XX read does), or with FT_IO_ERROR once a transfer has failed and the
  // bytes before it are read.
  FT_STATUS Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& received,
                 std::chrono::milliseconds timeout);
  // Ends the reads in flight and drops everything received so far; the next
  // Write or Read starts reading again.
  void DropReceived();
  // Ends the write in flight: what the chip has not taken is dropped.
  void DropUnsent();
  // Ends every transfer in flight.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;

  static void ReadFinished(libusb_transfer* transfer);
  static void WriteFinished(libusb_transfer* transfer);
  void OnReadFinished(libusb_transfer* transfer);
  void StartReading();
  // Sends read `slot` to the chip again.
  void Submit(std::size_t slot);
  void CancelAndWait(bool reads, bool write);
  bool WaitForWrite(Clock::time_point deadline);
  // Handles libusb's events for at most the time left until `deadline`.
  void HandleEvents(Clock::time_point deadline);
  std::uint32_t Available() const;
  void Fail(FT_STATUS status);

  const StreamEndpoints endpoints_;
  std::vector<libusb_transfer*> reads_;
  std::vector<std::vector<std::uint8_t>> readBuffers_;
  std::vector<bool> readInFlight_;
  libusb_transfer* write_ = nullptr;
  std::vector<std::uint8_t> writeBuffer_;  // the bytes of the write in flight
  bool writeInFlight_ = false;
  bool reading_ = false;
  // Data received: bytes before receivedStart_ have been read.
  std::vector<std::uint8_t> received_;
  std::size_t receivedStart_ = 0;
  // The first failure of a transfer; it stays until the device is closed.
  FT_STATUS failure_ = FT_OK;
  // A transfer that would not end cannot be freed safely; it is left alone.
  bool leaked_ = false;
};

}  // namespace ftd2xx::libftdi
