#include "app/UnattendedCapture.h"

#include <QFile>

#include "acquisition/AdcFrames.h"
#include "files/IoError.h"

namespace app {

UnattendedCapture::UnattendedCapture(const CapturePlan& plan, std::int32_t baudRate,
                                     InstrumentSettings settings, StatusOutput& output,
                                     QObject* parent)
    : UnattendedRun(baudRate, std::move(settings), output, parent), plan_(plan) {}

// The program's I/O error texts, as for the data file.
QString UnattendedCapture::FileError(int error) const {
  return FileErrorText(plan_.path, files::IoErrorFromErrno(error));
}

std::optional<QString> UnattendedCapture::OpenOutput() {
  int error = 0;
  writer_ =
      files::CaptureWriter::Create(QFile::encodeName(plan_.path).toStdString(),
                                    {static_cast<std::uint32_t>(acquisition::kPinStateReadBytes),
                                     static_cast<std::uint32_t>(BaudRate())},
                                    error);
  if (!writer_) return FileErrorText(plan_.path, files::IoErrorFromOpen(error));
  return std::nullopt;
}

void UnattendedCapture::AfterEvent() {
  if (!Finished() && link_.Connected() && !link_.FrameInFlight() &&
      FramesSaved() < static_cast<std::uint32_t>(plan_.frames)) {
    link_.RequestFrame(FrameUse::kCapture, settings_.zeroAdjust, true);
  }
}

// Only whole cycles at the chosen time base are saved; the next cycle is
// asked for after this.
void UnattendedCapture::FrameArrived(const acquisition::Frame& frame) {
  if (frame.pinStates.empty() || frame.baudRate != BaudRate()) return;
  if (const int error = writer_->AppendFrame(frame.pinStates); error != 0) {
    Fail(FileError(error));
    return;
  }
  ShowStatus();
  if (FramesSaved() >= static_cast<std::uint32_t>(plan_.frames)) Finish(0);
}

std::optional<QString> UnattendedCapture::CloseOutput() {
  if (!writer_) return std::nullopt;
  saved_ = writer_->FramesWritten();
  // A capture of no frame could not be played back: it is not kept.
  const bool empty = saved_ == 0;
  const int error = empty ? writer_->CloseAndRemove(QFile::encodeName(plan_.path).toStdString())
                          : writer_->Close();
  writer_.reset();
  if (error != 0) return FileError(error);
  if (empty) return plan_.path + QStringLiteral(": no frame was captured; the file is not kept.");
  return std::nullopt;
}

QString UnattendedCapture::Progress() const {
  return QStringLiteral("frames %1 of %2").arg(FramesSaved()).arg(plan_.frames);
}

}  // namespace app
