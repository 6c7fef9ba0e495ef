#pragma once
// The trace without a window (tarvix --export-trace FILE): once the
// instrument is connected and the time base applied, frames follow one
// another until one holds the trigger crossing (--trigger), or the first
// frame without --trigger; its trace, as the window at its own size would
// show it, is written to FILE as CSV, or as a PNG picture when the name ends
// in ".png", and the run ends. While no frame holds the crossing it says so
// on stderr and waits, until SIGINT, SIGTERM or SIGHUP.

#include <QString>
#include <cstdint>

#include "app/CommandLine.h"
#include "app/UnattendedRun.h"

namespace app {

class UnattendedExport : public UnattendedRun {
  Q_OBJECT
 public:
  UnattendedExport(const ExportTracePlan& plan, std::optional<TriggerPlan> trigger,
                   std::int32_t baudRate, InstrumentSettings settings, StatusOutput& output,
                   QObject* parent = nullptr);

 protected:
  std::optional<QString> OpenOutput() override { return std::nullopt; }
  void FrameArrived(const acquisition::Frame& frame) override;
  std::optional<QString> CloseOutput() override { return std::nullopt; }
  QString Progress() const override;
  QString MessageNoun() const override { return QStringLiteral("frame"); }
  void AfterEvent() override;

 private:
  void Write(const acquisition::Frame& frame, std::size_t start);

  const ExportTracePlan plan_;
  const std::optional<TriggerPlan> trigger_;
  std::uint64_t framesSeen_ = 0;
  bool waitingSaid_ = false;
};

}  // namespace app
