#pragma once
// The owner's side of the acquisition thread, shared by the window and the
// runs without one. It owns the thread, knows whether the instrument is
// connected and which frame is in flight, and hands each result to its
// handler on the owner's thread. A scope or capture tick that comes while a
// frame is in flight waits for it and is handed back once the frame is
// answered, as a timer that fell behind would run; a recorder tick does not
// wait, since its row belongs to its own interval. A frame asked for before
// the latest abandon is never handed on, wherever its answer was when the
// abandon came. Nothing here waits for the instrument.

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "acquisition/Acquirer.h"

namespace app {

// What a frame is taken for.
enum class FrameUse { kScope, kRecorder, kCapture };

// What became of a tick's request for a frame.
enum class FrameRequest {
  kAsked,         // a frame is on its way
  kWaiting,       // the tick waits for the frame in flight
  kBusy,          // a frame was in flight, and the tick does not wait
  kNotConnected,  // no instrument, or the link is stopped
};

class InstrumentLink : public QObject {
  Q_OBJECT
 public:
  struct Handlers {
    // A frame asked for and not abandoned has arrived.
    std::function<void(FrameUse use, const acquisition::Frame& frame)> frameArrived;
    // A connection check connected, failed or disconnected. `newReason` says
    // that the reason for not being connected differs from the last one
    // given since the last connection, so that it is announced only once.
    std::function<void(const acquisition::ConnectionResult& result, bool newReason)>
        connectionChanged;
    // A device failure reported while reports were on.
    std::function<void(const acquisition::DeviceError& error)> deviceError;
    // The answer to a frame has come, and a tick for `use` waited for it.
    std::function<void(FrameUse use)> waitingTickDue;
  };

  explicit InstrumentLink(Handlers handlers, QObject* parent = nullptr);
  ~InstrumentLink() override;

  void CheckConnection(std::string description);
  void SetTimeBase(std::int32_t rate);
  // A tick for `use`: asks for a frame (a recorder cycle for the recorder, a
  // full one otherwise), with the cycle's raw pin states when
  // `keepPinStates`. Does nothing while no instrument is connected; while a
  // frame is in flight a scope or capture tick waits for it.
  FrameRequest RequestFrame(FrameUse use, std::int32_t zeroAdjust, bool keepPinStates = false);
  // Drops the frame in flight, if any, and a tick waiting for it.
  void AbandonFrame();
  // Stops the thread (see Acquirer::Stop); results still on their way are dropped.
  void Stop();

  // Whether the last connection check found the instrument connected.
  bool Connected() const { return connected_; }
  bool FrameInFlight() const { return frameInFlight_.has_value(); }
  // Whether a tick waits for the frame in flight.
  bool TickWaiting() const { return tickWaiting_.has_value(); }

 private:
  struct PendingFrame {
    std::uint64_t ticket;
    FrameUse use;
    std::uint64_t abandonsBefore;  // abandons_ when it was asked for
  };

  void TakeResults();
  void FrameAnswered(const acquisition::FrameResult& result);
  void ConnectionChanged(const acquisition::ConnectionResult& result);

  Handlers handlers_;
  bool connected_ = false;
  bool stopped_ = false;
  std::optional<PendingFrame> frameInFlight_;
  std::optional<FrameUse> tickWaiting_;
  // How many abandons there have been; a frame asked for before the latest
  // one is dropped.
  std::uint64_t abandons_ = 0;
  // The reason last announced; cleared by a connection.
  std::string reasonGiven_;

  // Last, so that it is stopped before anything it reports to goes away.
  acquisition::Acquirer acquirer_;
};

}  // namespace app
