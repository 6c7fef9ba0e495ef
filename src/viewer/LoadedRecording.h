#pragma once
// A data file opened for viewing: its rows (read and followed by a
// DataFileReader), the start read back from its header in the reader's
// regional settings, the time step and the divider, and what had to be left
// out, in words for people.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstddef>
#include <optional>

#include "viewer/DataFileReader.h"

namespace viewer {

class LoadedRecording {
 public:
  // Nothing is read until the first Refresh.
  LoadedRecording(const QString& path, const QLocale& locale);

  // Reads what is new in the file (see DataFileReader::Refresh).
  DataFileReader::Change Refresh();

  const QString& Path() const { return path_; }
  QString FileName() const;
  const QLocale& Locale() const { return locale_; }

  const Recording& Rows() const { return reader_.Rows(); }
  // The start of the recording: nothing when the header has no date that
  // could be read (times are then counted from the start).
  const std::optional<QDateTime>& Start() const { return start_; }
  double SecondsPerRow() const { return reader_.Header().secondsPerRow; }
  std::int32_t DividerFactor() const { return reader_.Header().dividerFactor; }

  // A value, or a mean of values, in volts through the divider.
  double Volts(double value) const;
  // A row's time: its number × the time step, in seconds from the start.
  double RowSeconds(std::size_t row) const;
  // The time of the last row (0 without rows).
  double EndSeconds() const;

  // What was left out or assumed, with line numbers ("" when nothing).
  QString NotesText() const;
  // Why the file cannot be read ("" when it can): "Cannot read file
  // "<path>". No such file or directory".
  QString ErrorText() const;

 private:
  QString path_;
  QLocale locale_;
  DataFileReader reader_;
  std::optional<QDateTime> start_;
  std::string startRead_;  // the DATE text start_ was read from
};

}  // namespace viewer
