#pragma once
// The spectrum without a window (tarvix --spectrum): once the instrument is
// connected and the time base applied, one frame's spectrum goes to stdout,
// a row per bin; with --frames, full cycles follow one another and each
// frame's interpolated peak is a row. Ends after its frames, or with
// --frames 0 on SIGINT, SIGTERM or SIGHUP.

#include <QString>
#include <cstdint>

#include "app/CommandLine.h"
#include "app/UnattendedRun.h"
#include "measure/Spectrum.h"

namespace app {

class UnattendedSpectrum : public UnattendedRun {
  Q_OBJECT
 public:
  UnattendedSpectrum(const SpectrumPlan& plan, std::int32_t baudRate, InstrumentSettings settings,
                     StatusOutput& output, QObject* parent = nullptr);

  std::uint64_t FramesAnalysed() const { return analysed_; }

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
  // How many frames the run analyses; 0 until stopped.
  std::int64_t FrameTarget() const { return plan_.frames.value_or(1); }
  bool Done() const {
    return FrameTarget() != 0 && analysed_ >= static_cast<std::uint64_t>(FrameTarget());
  }

  const SpectrumPlan plan_;
  measure::SpectrumAnalyser analyser_;
  std::uint64_t analysed_ = 0;
};

}  // namespace app
