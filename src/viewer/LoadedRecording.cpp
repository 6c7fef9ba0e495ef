/*
 * Turns a DataFileReader's rows and header into seconds, volts, a start moment and sentences.
 * Refresh drives the reader and keeps start_ in step with the header; the other methods work from
 * the current state when called.
 */
#include "viewer/LoadedRecording.h"

#include <QFile>
#include <QFileInfo>

#include "measure/Measurements.h"
#include "viewer/StartTime.h"

namespace viewer {

LoadedRecording::LoadedRecording(const QString& path, const QLocale& locale)
    : path_(path), locale_(locale), reader_(QFile::encodeName(path).toStdString()) {}

DataFileReader::Change LoadedRecording::Refresh() {
  const DataFileReader::Change change = reader_.Refresh();
  const std::string& text = reader_.Header().startText;
  // The date is parsed again only when its text changes, not at every Refresh.
  if (text != startRead_ || (change == DataFileReader::Change::kReread && text.empty())) {
    startRead_ = text;
    start_ = text.empty() ? std::nullopt : ParseStartTime(QString::fromLocal8Bit(text), locale_);
  }
  return change;
}

QString LoadedRecording::FileName() const {
  return QFileInfo(path_).fileName();
}

double LoadedRecording::Volts(double value) const {
  return measure::RowVolts(value, DividerFactor());
}

// Goes by row number, not position: number 10 at 2 s a row is 20 s even if rows are missing before
// it. The row must be below Size().
double LoadedRecording::RowSeconds(std::size_t row) const {
  return Rows().Numbers()[row] * SecondsPerRow();
}

double LoadedRecording::EndSeconds() const {
  return Rows().Empty() ? 0.0 : RowSeconds(Rows().Size() - 1);
}

QString LoadedRecording::NotesText() const {
  // A copy, so the note added below does not pile up over calls.
  ReadingNotes notes = reader_.Notes();
  const std::uint64_t dateLine = reader_.Header().startLine;
  if (dateLine != 0 && !start_) notes.Note(Problem::kStartUnreadable, dateLine);
  return QString::fromStdString(notes.Text());
}

QString LoadedRecording::ErrorText() const {
  if (reader_.Error().empty()) return {};
  return QStringLiteral("Cannot read file \"%1\". %2")
      .arg(QFileInfo(path_).absoluteFilePath(), QString::fromLocal8Bit(reader_.Error()));
}

}  // namespace viewer
