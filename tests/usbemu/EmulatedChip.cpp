#include "usbemu/EmulatedChip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace usbemu {

namespace {

// The vendor requests of FTDI chips.
enum Request : std::uint8_t {
  kReset = 0x00,
  kSetModemControl = 0x01,
  kSetFlowControl = 0x02,
  kSetBaudRate = 0x03,
  kSetData = 0x04,
  kPollModemStatus = 0x05,
  kSetEventChar = 0x06,
  kSetErrorChar = 0x07,
  kSetLatencyTimer = 0x09,
  kGetLatencyTimer = 0x0A,
  kSetBitMode = 0x0B,
  kReadPins = 0x0C,
};
// kReset's values: the whole chip, the host-to-pins buffer, the pins-to-host one.
constexpr std::uint16_t kResetChip = 0;
constexpr std::uint16_t kFlushTransmit = 1;
constexpr std::uint16_t kFlushReceive = 2;

// The divisor the chip powers up with (9600 baud on the 3 MHz generator).
constexpr std::uint16_t kPowerUpDivisor = 0x4138;
// A chip without a modelled bit-bang clock drains written bytes as 9600 baud
// serial output: ten bits a byte.
constexpr double kSerialBytesPerSecond = 960.0;
constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

EmulatedChip::EmulatedChip(const ChipModel& model, const ftd2xx::SignalOptions& signal,
                           int noiseCounts, std::uint32_t seed)
    : model_(model),
      port_(signal, noiseCounts, seed),
      random_(seed ^ 0x5EEDu),
      byteRate_(model.bitBangByteRate != nullptr ? model.bitBangByteRate(kPowerUpDivisor, 1)
                                                 : kSerialBytesPerSecond) {}

void EmulatedChip::Restart(double now) {
  clockStart_ = now;
  nextTick_ = 0;
}

std::uint64_t EmulatedChip::TicksBefore(double now) const {
  if (now <= clockStart_) return 0;
  return static_cast<std::uint64_t>(std::floor((now - clockStart_) * byteRate_));
}

int EmulatedChip::Control(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          std::span<std::uint8_t> reply, double now) {
  switch (request) {
    case kReset:
      if (value == kResetChip || value == kFlushTransmit) transmit_.clear();
      if (value == kResetChip || value == kFlushReceive) receive_.clear();
      return value <= kFlushReceive ? 0 : -1;
    case kSetModemControl:
    case kSetFlowControl:
    case kSetData:
    case kSetEventChar:
    case kSetErrorChar:
      return 0;
    case kSetBaudRate: {
      if (model_.bitBangByteRate == nullptr) return 0;
      const double rate = model_.bitBangByteRate(value, index);
      if (rate <= 0.0) return 0;  // another port's clock
      byteRate_ = rate;
      Restart(now);
      return 0;
    }
    case kPollModemStatus:
      if (reply.size() < 2) return -1;
      reply[0] = kModemStatus[0];
      reply[1] = kModemStatus[1];
      return 2;
    case kSetLatencyTimer:
      if ((value & 0xFF) == 0) return -1;
      latencyMs_ = static_cast<std::uint8_t>(value & 0xFF);
      return 0;
    case kGetLatencyTimer:
      if (reply.empty()) return -1;
      reply[0] = latencyMs_;
      return 1;
    case kSetBitMode: {
      const auto mode = static_cast<std::uint8_t>(value >> 8);
      if (mode > 1) return -1;  // only reset and asynchronous bit-bang are modelled
      if (mode == 1 && model_.bitBangByteRate == nullptr) return -1;
      bitBang_ = mode == 1;
      port_.SetOutputMask(bitBang_ ? static_cast<std::uint8_t>(value & 0xFF) : 0);
      port_.Drive(0, now);
      return 0;
    }
    case kReadPins:
      if (reply.empty()) return -1;
      reply[0] = port_.IdlePins();
      return 1;
    default:
      return -1;
  }
}

void EmulatedChip::QueueOut(std::uint64_t id, const std::uint8_t* data, std::size_t length,
                            double /*now*/) {
  outs_.push_back(OutTransfer{id, std::vector<std::uint8_t>(data, data + length)});
}

void EmulatedChip::QueueIn(std::uint64_t id, std::size_t capacity, double /*now*/) {
  ins_.push_back(InTransfer{id, capacity, {}});
}

bool EmulatedChip::Cancel(std::uint64_t id, Finished& finished, double /*now*/) {
  for (auto it = outs_.begin(); it != outs_.end(); ++it) {
    if (it->id != id) continue;
    finished = Finished{id, {}, it->taken};
    outs_.erase(it);
    return true;
  }
  for (auto it = ins_.begin(); it != ins_.end(); ++it) {
    if (it->id != id) continue;
    finished = Finished{id, std::move(it->data), 0};
    ins_.erase(it);
    return true;
  }
  return false;
}

void EmulatedChip::TakeFromHost(double /*now*/, std::vector<Finished>& finished) {
  while (!outs_.empty() && !stalled_ && transmit_.size() < model_.transmitBuffer) {
    OutTransfer& out = outs_.front();
    const std::size_t count =
        std::min(model_.transmitBuffer - transmit_.size(), out.data.size() - out.taken);
    const auto from = out.data.begin() + static_cast<long>(out.taken);
    transmit_.insert(transmit_.end(), from, from + static_cast<long>(count));
    out.taken += count;
    if (out.taken < out.data.size()) break;
    finished.push_back(Finished{out.id, {}, out.taken});
    outs_.pop_front();
  }
}

void EmulatedChip::Sample(std::uint8_t pins) {
  if (receive_.size() < model_.receiveBuffer) {
    receive_.push_back(pins);
  } else {
    ++lostSamples_;
  }
}

void EmulatedChip::SendPackets(double now, std::vector<Finished>& finished) {
  while (!ins_.empty() && !stalled_) {
    const bool latencyOver = now >= lastPacket_ + latencyMs_ / 1000.0;
    std::size_t count = receive_.size();
    if (count >= SamplesPerPacket()) {
      count = SamplesPerPacket();
    } else if (!latencyOver) {
      return;
    }
    if (shortPackets_ && random_() % 4 == 0) {
      count = std::min<std::size_t>(count, random_() % SamplesPerPacket());
    }
    InTransfer& in = ins_.front();
    const std::size_t room = in.capacity - in.data.size();
    if (room < 2) {  // a transfer too small for any packet ends empty-handed
      finished.push_back(Finished{in.id, std::move(in.data), 0});
      ins_.pop_front();
      continue;
    }
    count = std::min(count, room - 2);
    in.data.insert(in.data.end(), std::begin(kModemStatus), std::end(kModemStatus));
    in.data.insert(in.data.end(), receive_.begin(), receive_.begin() + static_cast<long>(count));
    receive_.erase(receive_.begin(), receive_.begin() + static_cast<long>(count));
    lastPacket_ = now;
    const bool shortPacket = count + 2 < model_.packetBytes;
    if (shortPacket || in.capacity - in.data.size() < model_.packetBytes) {
      finished.push_back(Finished{in.id, std::move(in.data), 0});
      ins_.pop_front();
    }
  }
}

std::vector<Finished> EmulatedChip::Advance(double now) {
  std::vector<Finished> finished;
  const std::uint64_t end = TicksBefore(now);
  while (nextTick_ < end) {
    const double tickTime = TickTime(nextTick_);
    TakeFromHost(tickTime, finished);
    if (!transmit_.empty()) {
      const std::uint8_t byte = transmit_.front();
      transmit_.pop_front();
      if (bitBang_) Sample(port_.Drive(byte, tickTime));
      ++nextTick_;
      SendPackets(tickTime, finished);
      continue;
    }
    // Nothing to clock out: the pins hold still, so a run of ticks is done at
    // once, up to where the next packet could go out.
    std::uint64_t run = end - nextTick_;
    if (!ins_.empty() && !stalled_) {
      const double latencyEnd = lastPacket_ + latencyMs_ / 1000.0;
      const std::uint64_t toLatency =
          latencyEnd <= tickTime
              ? 1
              : static_cast<std::uint64_t>(std::ceil((latencyEnd - tickTime) * byteRate_));
      std::uint64_t toPacket = toLatency;
      if (bitBang_ && receive_.size() < SamplesPerPacket()) {
        toPacket = std::min<std::uint64_t>(toPacket, SamplesPerPacket() - receive_.size());
      } else if (bitBang_) {
        toPacket = 1;
      }
      run = std::min(run, std::max<std::uint64_t>(1, toPacket));
    }
    if (bitBang_) {
      const std::uint8_t pins = port_.IdlePins();
      const std::uint64_t kept =
          std::min<std::uint64_t>(run, model_.receiveBuffer - receive_.size());
      receive_.insert(receive_.end(), static_cast<std::size_t>(kept), pins);
      lostSamples_ += run - kept;
    }
    nextTick_ += run;
    SendPackets(TickTime(nextTick_ - 1), finished);
  }
  // A read that came in since the last tick takes what is waiting at once.
  SendPackets(now, finished);
  return finished;
}

double EmulatedChip::NextFinish(double now) const {
  if (stalled_) return kNever;
  double next = kNever;
  if (!outs_.empty()) {
    const OutTransfer& out = outs_.front();
    const std::size_t left = out.data.size() - out.taken;
    const std::size_t room = model_.transmitBuffer - transmit_.size();
    const double ticks = left > room ? static_cast<double>(left - room) : 0.0;
    next = std::min(next, now + ticks / byteRate_);
  }
  if (!ins_.empty()) {
    const double latencyEnd = std::max(now, lastPacket_ + latencyMs_ / 1000.0);
    const auto perPacket = static_cast<double>(SamplesPerPacket());
    if (!bitBang_ || shortPackets_ || byteRate_ * latencyMs_ / 1000.0 < perPacket) {
      // Packets end transfers at the latency timer (or at random).
      next = std::min({next, latencyEnd, now + perPacket / byteRate_});
    } else {
      const InTransfer& in = ins_.front();
      const double packets =
          std::max(1.0, std::floor(static_cast<double>(in.capacity - in.data.size()) /
                                   static_cast<double>(model_.packetBytes)));
      const double needed =
          std::max(0.0, packets * perPacket - static_cast<double>(receive_.size()));
      next = std::min(next, now + needed / byteRate_);
    }
  }
  return next;
}

std::vector<std::uint8_t> EmulatedChip::TakeCodes() {
  std::vector<std::uint8_t> codes(port_.Codes().begin(), port_.Codes().end());
  port_.ClearCodes();
  return codes;
}

}  // namespace usbemu
