#pragma once
// The acquisition thread. It owns the device session (the open handle, both
// buffers, the connection state) and makes every driver call: the connection
// check, the time base, the acquisition cycles. Its owner posts commands and
// collects results; nothing it does waits for the owner, and nothing the
// owner does waits for a transfer.
//
// Results are queued inside the acquirer and the owner is told through
// `notify`, which runs on the acquisition thread and must only arrange for
// TakeResults to be called on the owner's thread (the window posts a queued
// call). All other members are called from the owner's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "device/ConnectionSupervisor.h"
#include "device/Session.h"

namespace acquisition {

// The decoded samples of one cycle, how many it decoded, and the baud rate
// (time base) they were taken at.
struct Frame {
  Samples samples{};
  std::size_t decodedCount = 0;
  std::int32_t baudRate = 0;
  // The cycle's raw pin states (kPinStateReadBytes of them), when they were
  // asked for and every step of the cycle succeeded; otherwise empty.
  std::vector<std::uint8_t> pinStates;
};

// The answer to RequestFrame: the frame, or none when no device was connected
// or the frame was abandoned.
struct FrameResult {
  std::uint64_t ticket = 0;
  std::optional<Frame> frame;
};

// A connection check connected, failed to connect or disconnected; also sent
// when a failing transfer has closed the device.
struct ConnectionResult {
  device::ConnectionEvent event = device::ConnectionEvent::kNone;
  // With kNotConnected: why no instrument is connected.
  std::string reason;
};

// A device failure reported while reports were on.
struct DeviceError {
  FT_STATUS status = FT_OK;
  std::string message;
};

// What a driver switch makes on the acquisition thread: the new backend, or
// nothing and the reason (e.g. a capture file that cannot be read).
struct DriverChoice {
  std::unique_ptr<ftd2xx::DriverBackend> backend;
  std::string error;
};

// The answer to SwitchDriver.
struct DriverSwitched {
  // Empty when the new backend is installed; otherwise why the old one stays.
  std::string error;
  // The new backend's fixed baud rate (a replayed capture file's).
  std::optional<std::uint32_t> fixedBaudRate;
};

using AcquisitionResult = std::variant<FrameResult, ConnectionResult, DeviceError, DriverSwitched>;

class Acquirer {
 public:
  // Starts the thread. The clock pattern is built in the session's write
  // buffer before the first command runs.
  explicit Acquirer(std::function<void()> notify);
  // Abandons what is in flight and joins the thread (see Stop).
  ~Acquirer();
  Acquirer(const Acquirer&) = delete;
  Acquirer& operator=(const Acquirer&) = delete;

  // The once-a-second connection check with the Device ID setting. A check
  // still waiting in the queue takes the newer description instead of
  // queueing a second one.
  void CheckConnection(std::string description);
  // Applies a time base (a baud rate), connected or not.
  void SetTimeBase(std::int32_t rate);
  // Replaces the driver backend, on the acquisition thread, which owns the
  // device: `make` runs there (it may read a file). When it gives a backend,
  // the device open through the old one is closed, the new one installed
  // and a connection check with `description` follows at once, so a
  // DriverSwitched without an error is followed by a ConnectionResult. When
  // it gives none, the old backend and its device stay as they were.
  void SwitchDriver(std::function<DriverChoice()> make, std::string description);
  // Asks for one acquisition cycle of `length`; returns its ticket. Its
  // FrameResult comes back even when no frame is taken. With `keepPinStates`
  // the frame also carries the raw pin states the cycle read.
  std::uint64_t RequestFrame(std::int32_t zeroAdjust, bool keepPinStates = false,
                             CycleLength length = CycleLength::kFull);
  // Abandons every frame requested so far: a cycle in flight stops at its
  // next read chunk and one not started yet is skipped. Their results carry
  // no frame, or, if a frame was already on its way, IsAbandoned says to drop it.
  void AbandonFrames();
  bool IsAbandoned(std::uint64_t ticket) const;

  // The results that have arrived, oldest first.
  std::vector<AcquisitionResult> TakeResults();

  // Abandons any frame, drops the commands not yet started, lets the command
  // in progress end at its next chunk, closes the device and joins the
  // thread. Later commands are ignored.
  void Stop();

 private:
  struct CheckCommand {
    std::string description;
  };
  struct TimeBaseCommand {
    std::int32_t rate;
  };
  struct FrameCommand {
    std::int32_t zeroAdjust;
    std::uint64_t ticket;
    bool keepPinStates;
    CycleLength length;
  };
  struct SwitchCommand {
    std::function<DriverChoice()> make;
    std::string description;
  };
  using Command = std::variant<CheckCommand, TimeBaseCommand, FrameCommand, SwitchCommand>;

  void Post(Command command);
  void Run();
  void Execute(const CheckCommand& command);
  void Execute(const TimeBaseCommand& command);
  void Execute(const FrameCommand& command);
  void Execute(const SwitchCommand& command);
  void Deliver(AcquisitionResult result);

  const std::function<void()> notify_;

  // Owned by the acquisition thread once it runs.
  device::Session session_;
  device::ConnectionSupervisor supervisor_;
  Samples samples_{};

  // Commands, guarded by commandMutex_.
  std::mutex commandMutex_;
  std::condition_variable commandAdded_;
  std::deque<Command> commands_;
  bool stopping_ = false;

  // Results, guarded by resultMutex_.
  std::mutex resultMutex_;
  std::vector<AcquisitionResult> results_;

  std::uint64_t lastTicket_ = 0;  // the owner's thread only
  std::atomic<std::uint64_t> abandonedThrough_{0};

  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace acquisition
