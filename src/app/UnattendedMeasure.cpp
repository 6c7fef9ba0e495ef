/*
 * Turns frames from the instrument into one line of measurements each, and into broker messages
 * when publishing. AfterEvent asks for a frame while the link is connected and idle; the base run
 * passes the answer to FrameArrived and then calls AfterEvent again, so the requests keep
 * themselves going without a timer here. measured_ numbers the lines and, through Done, ends the
 * run.
 */
#include "app/UnattendedMeasure.h"

#include <chrono>

#include "acquisition/ScopeMode.h"
#include "measure/Measurements.h"
#include "publish/Messages.h"

namespace app {

UnattendedMeasure::UnattendedMeasure(const MeasurePlan& plan, std::int32_t baudRate,
                                     InstrumentSettings settings, StatusOutput& output,
                                     std::optional<TriggerPlan> trigger, QObject* parent)
    : UnattendedRun(baudRate, std::move(settings), output, parent),
      plan_(plan),
      trigger_(std::move(trigger)) {}

std::optional<QString> UnattendedMeasure::OpenOutput() {
  if (!plan_.json) output_.WriteLine(QString::fromStdString(measure::MeasurementsCsvHeader()));
  return std::nullopt;
}

void UnattendedMeasure::AfterEvent() {
  if (!Finished() && link_.Connected() && !link_.FrameInFlight() && !Done()) {
    link_.RequestFrame(FrameUse::kScope, settings_.zeroAdjust);
  }
}

// Only frames at the chosen time base are measured: the first after a
// connection may still come at the device's own rate.
void UnattendedMeasure::FrameArrived(const acquisition::Frame& frame) {
  // A skipped frame leaves measured_ alone, so it does not count towards plan_.frames.
  if (frame.baudRate != BaudRate()) return;
  std::size_t start = acquisition::kFreeRunStart;
  if (trigger_) {
    const auto triggered = acquisition::FindTriggeredStart(
        frame.samples, acquisition::LevelForVolts(trigger_->levelVolts, plan_.divider),
        trigger_->edge, acquisition::PointsBeforeTrigger(trigger_->positionPercent));
    if (!triggered) {
      // Said once per run: waitingSaid_ is not cleared when a later frame holds the crossing.
      if (!waitingSaid_) output_.Notice(TriggerWaitText(*trigger_));
      waitingSaid_ = true;
      return;
    }
    start = triggered->start;
  }
  const measure::Measurements values =
      measure::Measure(frame.samples, frame.decodedCount, start,
                       measure::SecondsPerSample(frame.baudRate), plan_.divider,
                       settings_.zeroAdjust);
  ++measured_;
  // Built in CSV mode too, since the broker message carries the JSON object whatever the printed
  // format.
  const std::string json = measure::MeasurementsJson(measured_, values);
  output_.WriteLine(
      QString::fromStdString(plan_.json ? json : measure::MeasurementsCsvRow(measured_, values)));
  if (Publishing()) {
    Publish(publish::MeasurementsMessage(
        json, plan_.divider, publish::LocalTimeText(std::chrono::system_clock::now())));
  }
  ShowStatus();
  // With plan_.frames at 3, the third measured frame ends the run here; at 0 Done stays false.
  if (Done()) Finish(0);
}

QString UnattendedMeasure::Progress() const {
  return plan_.frames == 0 ? QStringLiteral("frames %1").arg(measured_)
                           : QStringLiteral("frames %1 of %2").arg(measured_).arg(plan_.frames);
}

}  // namespace app
