#pragma once
// Saving the raw pin states of acquisition cycles (tarvix --capture FILE
// --frames N): once the instrument is connected and the time base applied,
// cycles follow one another, and each whole one becomes a frame of the
// capture file (see device/CaptureFile.h). A cycle that failed or was cut
// short is not saved; the run waits for the instrument to come back. A run
// that ends before its first frame leaves no file and ends with status 1.

#include <QString>
#include <cstdint>
#include <memory>

#include "app/CommandLine.h"
#include "app/UnattendedRun.h"
#include "files/CaptureWriter.h"

namespace app {

class UnattendedCapture : public UnattendedRun {
  Q_OBJECT
 public:
  UnattendedCapture(const CapturePlan& plan, std::int32_t baudRate, InstrumentSettings settings,
                    StatusOutput& output, QObject* parent = nullptr);

  std::uint32_t FramesSaved() const { return writer_ ? writer_->FramesWritten() : saved_; }

 protected:
  std::optional<QString> OpenOutput() override;
  void FrameArrived(const acquisition::Frame& frame) override;
  std::optional<QString> CloseOutput() override;
  QString Progress() const override;
  // The next cycle, whenever the instrument is connected and none is in flight.
  void AfterEvent() override;

 private:
  QString FileError(int error) const;

  const CapturePlan plan_;
  std::unique_ptr<files::CaptureWriter> writer_;
  std::uint32_t saved_ = 0;  // the frames of a file already closed
};

}  // namespace app
