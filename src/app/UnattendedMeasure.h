#pragma once
// Measuring without a window (tarvix --measure): once the instrument is
// connected and the time base applied, full cycles follow one another, and
// each frame's measurements go to stdout as a line of CSV (after a header)
// or as one JSON object, the trace read from its free-running start (with
// --trigger: from where the crossing puts it, frames without one skipped); with
// --publish that object goes to the broker too, with the divider and the
// local time it was taken. Ends after --frames frames,
// or with 0 on SIGINT, SIGTERM or SIGHUP.

#include <QString>
#include <cstdint>

#include "app/CommandLine.h"
#include "app/UnattendedRun.h"

namespace app {

class UnattendedMeasure : public UnattendedRun {
  Q_OBJECT
 public:
  // With `trigger`, only frames that hold its crossing are measured, from
  // the trace's start it gives.
  UnattendedMeasure(const MeasurePlan& plan, std::int32_t baudRate, InstrumentSettings settings,
                    StatusOutput& output, std::optional<TriggerPlan> trigger = std::nullopt,
                    QObject* parent = nullptr);

  std::uint64_t FramesMeasured() const { return measured_; }

 protected:
  // Writes the CSV header; there is no file to make.
  std::optional<QString> OpenOutput() override;
  void FrameArrived(const acquisition::Frame& frame) override;
  std::optional<QString> CloseOutput() override { return std::nullopt; }
  QString Progress() const override;
  QString MessageNoun() const override { return QStringLiteral("frame"); }
  // The next cycle, whenever the instrument is connected and none is in flight.
  void AfterEvent() override;

 private:
  bool Done() const {
    return plan_.frames != 0 && measured_ >= static_cast<std::uint64_t>(plan_.frames);
  }

  const MeasurePlan plan_;
  const std::optional<TriggerPlan> trigger_;
  std::uint64_t measured_ = 0;
  bool waitingSaid_ = false;
};

}  // namespace app
