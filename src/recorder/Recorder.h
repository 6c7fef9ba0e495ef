#pragma once
// The recorder: its data file, whether a recording is open and how many rows
// it has taken. Every piece of text goes to the system at the tick that
// produced it (no buffering in the program), so nothing the readout showed is
// missing from the file even if the program is killed. While open the file
// holds an exclusive lock: a second writer, in this process or another, is
// refused with I/O error 32; readers are not affected.
//
// Failures raise files::IoError. Each recording reports at most one failure: after a
// failed creation the ticks go on with no file and no further error, and after
// a failed row later rows are tried again without reporting.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "files/IoError.h"

namespace recorder {

class Recorder {
 public:
  // `locale` gives the header's date, time and decimal separator.
  explicit Recorder(const QLocale& locale);
  // Releases a file still open, without reporting.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts a recording: closes a file still open, then creates `path` anew
  // (locked before it is emptied, so a file locked by another writer is left
  // untouched), writes the header and sets Recording and RecordCount 0. On
  // failure raises the error; no file stays open and Recording stays false,
  // and a file that did not get its whole header is removed, if `path` still
  // names it.
  void CreateDataFile(const QString& path, std::int32_t intervalMs, std::int32_t voltageMultiplier,
                      const QDateTime& start);

  // Counts one more row taken and returns its number (RecordCount + 1).
  std::int32_t CountRecord() { return ++recordCount_; }

  // Writes one row. With no file open raises I/O error 105, unless this
  // recording's failure has already been reported (then does nothing). A
  // failed write is undone (no partial row stays in the file) and raised
  // only if it is this recording's first failure.
  void WriteRow(std::int32_t n, std::int32_t value);

  // A recorder tick that asks for a frame reserves the next number for its
  // row, so that the row stands for the interval in which it was taken even
  // when its frame comes late. A tick that finds the previous frame still in
  // flight counts its interval with CountRecord and leaves that number
  // unused: N x the interval stays the time since the recording started.
  std::int32_t ReserveRow();
  // A reserved row whose frame was dropped gives its number back while no
  // later one has been taken, so an interval given up this way leaves no gap.
  void GiveBackReservedRow();

  // A recorder tick's row: writes it under the number reserved for it (the
  // next number when none was), which it returns. The number is used up even
  // when the row cannot be written, so a gap in the numbers shows where rows
  // are missing.
  std::int32_t WriteNextRow(std::int32_t value);

  // If Recording: closes the file and clears Recording. A failed close raises
  // the error and leaves Recording set; the system has released the file all
  // the same, so the next call only clears Recording.
  void CloseDataFile();

  // True exactly while the data file is open (and after a failed close,
  // until a later close completes it).
  bool Recording() const { return recording_; }
  // Rows taken since the current recording started.
  std::int32_t RecordCount() const { return recordCount_; }

 private:
  [[noreturn]] void RaiseReported(const files::IoError& error);

  QLocale locale_;
  int fd_ = -1;            // the data file; -1 while none is open
  bool regular_ = false;   // a regular file, so a failed row can be cut off again
  bool reported_ = false;  // this recording has shown its one failure
  bool recording_ = false;
  std::int32_t recordCount_ = 0;
  std::optional<std::int32_t> reservedRow_;
};

}  // namespace recorder
