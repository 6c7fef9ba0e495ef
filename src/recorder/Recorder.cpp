#include "recorder/Recorder.h"

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <utility>

#include "files/IoError.h"
#include "files/OutputFile.h"
#include "recorder/DataFileText.h"

namespace recorder {

namespace {

// Writes all of `bytes`; 0 or the errno of the failure.
int WriteAll(int fd, const QByteArray& bytes) {
  return files::WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

Recorder::Recorder(const QLocale& locale) : locale_(locale) {}

Recorder::~Recorder() {
  if (fd_ >= 0) ::close(fd_);
}

// Raises `error` as this recording's one reported failure.
void Recorder::RaiseReported(const files::IoError& error) {
  reported_ = true;
  throw error;
}

void Recorder::CreateDataFile(const QString& path, std::int32_t intervalMs,
                              std::int32_t voltageMultiplier, const QDateTime& start) {
  CloseDataFile();
  reported_ = false;
  reservedRow_.reset();

  const QByteArray name = QFile::encodeName(path);
  if (name.isEmpty() || name.contains('\0')) RaiseReported(files::IoErrorFromErrno(EINVAL));

  const files::OutputFile file = files::OpenForWriting(name.constData());
  if (file.fd < 0) RaiseReported(files::IoErrorFromOpen(file.error));
  const QString header = HeaderText(locale_, start, intervalMs, voltageMultiplier);
  if (const int error = WriteAll(file.fd, header.toLocal8Bit()); error != 0) {
    // A data file that never got its header (a full disk) is not left behind.
    files::RemoveIfStillNamed(file.fd, name.constData());
    ::close(file.fd);
    RaiseReported(files::IoErrorFromErrno(error));
  }

  fd_ = file.fd;
  regular_ = file.regular;
  recording_ = true;
  recordCount_ = 0;
}

void Recorder::WriteRow(std::int32_t n, std::int32_t value) {
  if (fd_ < 0) {
    if (reported_) return;
    RaiseReported(files::IoErrorFromCode(files::kIoFileNotOpen));
  }

  // What part of a failed row got through is cut off again, so the next row
  // starts on a line of its own.
  const QByteArray row = RowText(n, value).toLatin1();
  const int error =
      files::AppendWhole(fd_, regular_, row.constData(), static_cast<std::size_t>(row.size()));
  if (error == 0 || reported_) return;
  RaiseReported(files::IoErrorFromErrno(error));
}

std::int32_t Recorder::ReserveRow() {
  reservedRow_ = CountRecord();
  return *reservedRow_;
}

void Recorder::GiveBackReservedRow() {
  if (reservedRow_ && *reservedRow_ == recordCount_) --recordCount_;
  reservedRow_.reset();
}

std::int32_t Recorder::WriteNextRow(std::int32_t value) {
  const std::int32_t n = reservedRow_ ? *std::exchange(reservedRow_, std::nullopt) : CountRecord();
  WriteRow(n, value);
  return n;
}

void Recorder::CloseDataFile() {
  if (!recording_) return;
  // Linux releases the descriptor even when close reports an error, so it is
  // never closed twice.
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) RaiseReported(files::IoErrorFromErrno(errno));
  recording_ = false;
}

}  // namespace recorder
