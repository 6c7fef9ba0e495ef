#pragma once
// The owner's side of the acquisition thread, shared by the window and the
// runs without one. It owns the thread, knows whether the instrument is
// connected and which frame is in flight, and hands each result to its
// handler on the owner's thread. One frame is in flight at a time; the owner
// hears of every answer, so it can ask for the next at once. A frame asked
// for before the latest abandon is never handed on, wherever its answer was
// when the abandon came. Nothing here waits for the instrument.

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "acquisition/Acquirer.h"

namespace app {

// What a frame is taken for.
enum class FrameUse { kScope, kRecorder, kCapture };

// What became of a request for a frame.
enum class FrameRequest {
  kAsked,         // a frame is on its way
  kBusy,          // a frame was already in flight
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
    // The frame asked for `use` has been answered, whether it was handed on
    // or dropped: the next may be asked for.
    std::function<void(FrameUse use)> frameAnswered;
    // A driver switch has been answered (in the order they were asked for).
    std::function<void(const acquisition::DriverSwitched& result)> driverSwitched;
  };

  explicit InstrumentLink(Handlers handlers, QObject* parent = nullptr);
  ~InstrumentLink() override;

  void CheckConnection(std::string description);
  // A connection check followed at once by a full frame for `use`, read as
  // soon as the check has connected, with no round trip through the owner
  // in between (the first picture at start). Without a connection it is
  // answered with no frame.
  void CheckConnectionAndRequestFrame(std::string description, FrameUse use,
                                      std::int32_t zeroAdjust);
  void SetTimeBase(std::int32_t rate);
  // Asks for a frame for `use` (a recorder cycle for the recorder, a full one
  // otherwise), with the cycle's raw pin states when `keepPinStates`. Does
  // nothing while no instrument is connected or a frame is in flight.
  FrameRequest RequestFrame(FrameUse use, std::int32_t zeroAdjust, bool keepPinStates = false);
  // Drops the frame in flight, if any: it will not be handed on.
  void AbandonFrame();
  // Replaces the driver backend on the acquisition thread (see
  // Acquirer::SwitchDriver). The frame in flight is abandoned, and none is
  // asked for until the switch is answered; after one that installed the new
  // backend the link counts as not connected until the connection check
  // that follows it answers.
  void SwitchDriver(std::function<acquisition::DriverChoice()> make, std::string description);
  // Whether a driver switch waits for its answer.
  bool Switching() const { return switchesPending_ > 0; }
  // Stops the thread (see Acquirer::Stop); results still on their way are dropped.
  void Stop();

  // Whether the last connection check found the instrument connected.
  bool Connected() const { return connected_; }
  bool FrameInFlight() const { return frameInFlight_.has_value(); }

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
  std::size_t switchesPending_ = 0;
  std::optional<PendingFrame> frameInFlight_;
  // How many abandons there have been; a frame asked for before the latest
  // one is dropped.
  std::uint64_t abandons_ = 0;
  // The reason last announced; cleared by a connection.
  std::string reasonGiven_;

  // Last, so that it is stopped before anything it reports to goes away.
  acquisition::Acquirer acquirer_;
};

}  // namespace app
