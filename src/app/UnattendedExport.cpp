#include "app/UnattendedExport.h"

#include <QDateTime>
#include <QLocale>

#include "acquisition/ScopeMode.h"
#include "display/TraceDisplay.h"
#include "measure/Measurements.h"
#include "ui/ErrorBox.h"

namespace app {

UnattendedExport::UnattendedExport(const ExportTracePlan& plan, std::optional<TriggerPlan> trigger,
                                   std::int32_t baudRate, InstrumentSettings settings,
                                   StatusOutput& output, QObject* parent)
    : UnattendedRun(baudRate, std::move(settings), output, parent),
      plan_(plan),
      trigger_(std::move(trigger)) {}

void UnattendedExport::AfterEvent() {
  if (!Finished() && link_.Connected() && !link_.FrameInFlight()) {
    link_.RequestFrame(FrameUse::kScope, settings_.zeroAdjust);
  }
}

// Only frames at the chosen time base count: the first after a connection
// may still come at the device's own rate.
void UnattendedExport::FrameArrived(const acquisition::Frame& frame) {
  if (Finished() || frame.baudRate != BaudRate()) return;
  ++framesSeen_;
  std::size_t start = acquisition::kFreeRunStart;
  if (trigger_) {
    const auto triggered = acquisition::FindTriggeredStart(
        frame.samples, acquisition::LevelForVolts(trigger_->levelVolts, plan_.divider),
        trigger_->edge, acquisition::PointsBeforeTrigger(trigger_->positionPercent));
    if (!triggered) {
      if (!waitingSaid_) {
        waitingSaid_ = true;
        output_.Notice(TriggerWaitText(*trigger_));
      }
      ShowStatus();
      return;
    }
    start = triggered->start;
  }
  Write(frame, start);
}

void UnattendedExport::Write(const acquisition::Frame& frame, std::size_t start) {
  const std::span<const std::uint8_t> screen(frame.samples.data() + start,
                                             acquisition::kTracePoints);
  try {
    if (plan_.png) {
      display::TraceView view;
      try {
        view.LoadGrid(display::GridFileCandidates());
      } catch (const ui::AppError& error) {
        // Drawn on black, as the window does without its grid picture.
        output_.Notice(ui::ErrorLineText(error));
      }
      for (std::size_t i = 0; i < screen.size(); ++i) {
        view.Trace().Points[i] = {static_cast<std::int32_t>(12 + i), 20 + screen[i]};
      }
      view.Trace().PointCount = static_cast<std::int32_t>(screen.size());
      view.RenderTrace(false);
      const QString caption = display::PictureCaption(
          TimeBaseCaption(frame.baudRate), plan_.divider, QDateTime::currentDateTime(),
          QLocale::system());
      display::SavePicture(display::CaptionedPicture(view.BackBuffer(), caption), plan_.path);
    } else {
      const std::string text =
          measure::TraceCsv(screen, measure::SecondsPerSample(frame.baudRate), plan_.divider);
      display::WriteWholeFile(plan_.path, QByteArray::fromStdString(text));
    }
  } catch (const std::exception& error) {
    Fail(ui::ErrorLineText(error));
    return;
  }
  Finish(0);
}

QString UnattendedExport::Progress() const {
  return trigger_ && framesSeen_ > 0
             ? QStringLiteral("waiting for trigger, frames %1").arg(framesSeen_)
             : QStringLiteral("frames %1").arg(framesSeen_);
}

}  // namespace app
