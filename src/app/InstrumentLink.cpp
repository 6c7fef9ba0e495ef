#include "app/InstrumentLink.h"

#include <utility>

namespace app {

InstrumentLink::InstrumentLink(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), acquirer_([this] {
        // On the acquisition thread: only ask for the results to be taken here.
        QMetaObject::invokeMethod(
            this, [this] { TakeResults(); }, Qt::QueuedConnection);
      }) {}

InstrumentLink::~InstrumentLink() {
  Stop();
}

void InstrumentLink::CheckConnection(std::string description) {
  acquirer_.CheckConnection(std::move(description));
}

void InstrumentLink::CheckConnectionAndRequestFrame(std::string description, FrameUse use,
                                                    std::int32_t zeroAdjust) {
  acquirer_.CheckConnection(std::move(description));
  if (stopped_ || Switching() || frameInFlight_) return;
  frameInFlight_ = PendingFrame{
      acquirer_.RequestFrame(zeroAdjust, false, acquisition::CycleLength::kFull), use, abandons_};
}

void InstrumentLink::SetTimeBase(std::int32_t rate) {
  acquirer_.SetTimeBase(rate);
}

FrameRequest InstrumentLink::RequestFrame(FrameUse use, std::int32_t zeroAdjust,
                                          bool keepPinStates) {
  if (!connected_ || stopped_ || Switching()) return FrameRequest::kNotConnected;
  if (frameInFlight_) return FrameRequest::kBusy;
  const auto length = use == FrameUse::kRecorder ? acquisition::CycleLength::kRecorder
                                                 : acquisition::CycleLength::kFull;
  frameInFlight_ =
      PendingFrame{acquirer_.RequestFrame(zeroAdjust, keepPinStates, length), use, abandons_};
  return FrameRequest::kAsked;
}

void InstrumentLink::AbandonFrame() {
  ++abandons_;
  acquirer_.AbandonFrames();
}

void InstrumentLink::SwitchDriver(std::function<acquisition::DriverChoice()> make,
                                  std::string description) {
  if (stopped_) return;
  AbandonFrame();
  ++switchesPending_;
  acquirer_.SwitchDriver(std::move(make), std::move(description));
}

void InstrumentLink::Stop() {
  stopped_ = true;
  acquirer_.Stop();
}

void InstrumentLink::TakeResults() {
  if (stopped_) return;
  for (const acquisition::AcquisitionResult& result : acquirer_.TakeResults()) {
    // A handler may have stopped the link: the rest is dropped.
    if (stopped_) return;
    if (const auto* frame = std::get_if<acquisition::FrameResult>(&result)) {
      FrameAnswered(*frame);
    } else if (const auto* connection = std::get_if<acquisition::ConnectionResult>(&result)) {
      ConnectionChanged(*connection);
    } else if (const auto* failure = std::get_if<acquisition::DeviceError>(&result)) {
      if (handlers_.deviceError) handlers_.deviceError(*failure);
    } else if (const auto* switched = std::get_if<acquisition::DriverSwitched>(&result)) {
      if (switchesPending_ > 0) --switchesPending_;
      // The old device is gone; the new one's connection check answers next.
      if (switched->error.empty()) connected_ = false;
      if (handlers_.driverSwitched) handlers_.driverSwitched(*switched);
    }
  }
}

void InstrumentLink::FrameAnswered(const acquisition::FrameResult& result) {
  if (!frameInFlight_ || frameInFlight_->ticket != result.ticket) return;
  const PendingFrame answered = *frameInFlight_;
  frameInFlight_.reset();
  if (result.frame && answered.abandonsBefore == abandons_ && handlers_.frameArrived) {
    handlers_.frameArrived(answered.use, *result.frame);
  }
  if (!stopped_ && handlers_.frameAnswered) handlers_.frameAnswered(answered.use);
}

void InstrumentLink::ConnectionChanged(const acquisition::ConnectionResult& result) {
  connected_ = result.event == device::ConnectionEvent::kConnected;
  bool newReason = false;
  if (connected_) {
    reasonGiven_.clear();
  } else if (result.reason != reasonGiven_) {
    reasonGiven_ = result.reason;
    newReason = true;
  }
  if (handlers_.connectionChanged) handlers_.connectionChanged(result, newReason);
}

}  // namespace app
