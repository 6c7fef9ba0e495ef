/*
 * Prints spectra of frames taken at the chosen time base, either the rows of a single frame or one
 * peak row per frame. Whether plan_.frames is set picks the form, for the header in OpenOutput and
 * the rows in FrameArrived alike. AfterEvent requests frames one at a time, and analysed_ counts
 * them until Done holds.
 */
#include "app/UnattendedSpectrum.h"

#include "measure/Measurements.h"

namespace app {

UnattendedSpectrum::UnattendedSpectrum(const SpectrumPlan& plan, std::int32_t baudRate,
                                       InstrumentSettings settings, StatusOutput& output,
                                       QObject* parent)
    : UnattendedRun(baudRate, std::move(settings), output, parent), plan_(plan) {}

std::optional<QString> UnattendedSpectrum::OpenOutput() {
  const std::string header =
      plan_.frames ? measure::SpectrumPeakCsvHeader() : measure::SpectrumCsvHeader();
  output_.WriteLine(QString::fromStdString(header));
  return std::nullopt;
}

void UnattendedSpectrum::AfterEvent() {
  if (!Finished() && link_.Connected() && !link_.FrameInFlight() && !Done()) {
    link_.RequestFrame(FrameUse::kScope, settings_.zeroAdjust);
  }
}

// Only frames at the chosen time base are analysed: the first after a
// connection may still come at the device's own rate.
void UnattendedSpectrum::FrameArrived(const acquisition::Frame& frame) {
  if (frame.baudRate != BaudRate()) return;
  const measure::Spectrum& spectrum =
      analyser_.Analyse(frame.samples, frame.decodedCount,
                        measure::SecondsPerSample(frame.baudRate), plan_.divider, plan_.window);
  ++analysed_;
  // An optional holding 0 still counts as set: it gives peak rows until the run is stopped, while
  // an unset one gives the full rows of one frame, FrameTarget being 1.
  if (plan_.frames) {
    output_.WriteLine(QString::fromStdString(measure::SpectrumPeakCsvRow(analysed_, spectrum)));
  } else if (const std::string rows = measure::SpectrumCsvRows(spectrum); !rows.empty()) {
    // WriteLine ends the last line itself.
    output_.WriteLine(QString::fromStdString(rows).chopped(1));
  }
  ShowStatus();
  if (Done()) Finish(0);
}

QString UnattendedSpectrum::Progress() const {
  // Five frames of ten read "frames 5 of 10"; with a target of 0, just "frames 5".
  return FrameTarget() == 0 ? QStringLiteral("frames %1").arg(analysed_)
                            : QStringLiteral("frames %1 of %2").arg(analysed_).arg(FrameTarget());
}

}  // namespace app
