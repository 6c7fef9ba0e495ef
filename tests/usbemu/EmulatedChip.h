#pragma once
// An FTDI chip as seen from its USB side, for the emulated chip of the tests:
// the vendor control requests and the two bulk pipes of port A in
// asynchronous bit-bang mode, paced by the chip's own byte clock
// (ChipModels.h). The converter of the instrument sits behind its pins
// (ConverterPort).
//
// - Bytes from the host enter the transmit buffer as room frees up; a bulk
//   OUT transfer is done once all its bytes are in.
// - In bit-bang mode each tick of the byte clock drives the next byte of the
//   transmit buffer onto the outputs, if there is one, and samples all eight
//   pins, written or not, into the receive buffer; samples that find it full
//   are lost. Outside bit-bang mode the transmit buffer drains as serial
//   output and nothing is sampled.
// - While a bulk IN transfer waits, the receive buffer goes out in packets of
//   the chip's size: two modem-status bytes and the samples, fewer when the
//   latency timer runs out first. A short packet ends the transfer, as does a
//   full transfer.
// - Time is given by the caller in seconds; nothing happens between calls.

#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <vector>

#include "device/ConverterPort.h"
#include "device/Signal.h"
#include "usbemu/ChipModels.h"

namespace usbemu {

// What a finished bulk transfer carried: for IN transfers the packets as the
// host receives them (status bytes included), for OUT transfers how many
// bytes the chip took.
struct Finished {
  std::uint64_t id = 0;
  std::vector<std::uint8_t> data;
  std::size_t taken = 0;
};

class EmulatedChip {
 public:
  static constexpr std::uint8_t kModemStatus[2] = {0x01, 0x60};

  EmulatedChip(const ChipModel& model, const ftd2xx::SignalOptions& signal, int noiseCounts,
               std::uint32_t seed);

  const ChipModel& Model() const { return model_; }

  // A vendor request. OUT requests return 0; IN requests (modem status,
  // latency timer, pins) fill `reply` and return its length; -1 for a request
  // the chip refuses (the control pipe stalls).
  int Control(std::uint8_t request, std::uint16_t value, std::uint16_t index,
              std::span<std::uint8_t> reply, double now);

  void QueueOut(std::uint64_t id, const std::uint8_t* data, std::size_t length, double now);
  void QueueIn(std::uint64_t id, std::size_t capacity, double now);
  // Takes a waiting transfer back with what it has carried so far; false if
  // it is not waiting.
  bool Cancel(std::uint64_t id, Finished& finished, double now);

  // Runs the byte clock up to `now`; returns the transfers that finished.
  std::vector<Finished> Advance(double now);
  // When the next waiting transfer could finish, at the earliest (seconds;
  // a large value when none waits).
  double NextFinish(double now) const;

  // The port's byte clock now, in bytes per second.
  double ByteRate() const { return byteRate_; }

  // The bulk pipes stop moving data while stalled; the clock runs on.
  void SetStalled(bool stalled) { stalled_ = stalled; }
  // One packet in four is then cut short (fewer samples than fit, whatever
  // is waiting), which ends its transfer early.
  void SetShortPackets(bool on) { shortPackets_ = on; }

  // The codes of the frames the converter started since the last call.
  std::vector<std::uint8_t> TakeCodes();
  // Samples that found the receive buffer full.
  std::uint64_t LostSamples() const { return lostSamples_; }

 private:
  struct OutTransfer {
    std::uint64_t id;
    std::vector<std::uint8_t> data;
    std::size_t taken = 0;
  };
  struct InTransfer {
    std::uint64_t id;
    std::size_t capacity;
    std::vector<std::uint8_t> data;
  };

  double TickTime(std::uint64_t tick) const {
    return clockStart_ + static_cast<double>(tick) / byteRate_;
  }
  std::uint64_t TicksBefore(double now) const;
  void TakeFromHost(double now, std::vector<Finished>& finished);
  void Sample(std::uint8_t pins);
  void SendPackets(double now, std::vector<Finished>& finished);
  void Restart(double now);

  std::size_t SamplesPerPacket() const { return model_.packetBytes - 2; }

  const ChipModel& model_;
  ftd2xx::ConverterPort port_;
  std::mt19937 random_;
  bool bitBang_ = false;
  std::uint8_t latencyMs_ = 16;
  double byteRate_;
  double clockStart_ = 0.0;
  std::uint64_t nextTick_ = 0;
  double lastPacket_ = 0.0;
  bool stalled_ = false;
  bool shortPackets_ = false;

  std::deque<std::uint8_t> transmit_;
  std::deque<std::uint8_t> receive_;
  std::deque<OutTransfer> outs_;
  std::deque<InTransfer> ins_;
  std::uint64_t lostSamples_ = 0;
};

}  // namespace usbemu
