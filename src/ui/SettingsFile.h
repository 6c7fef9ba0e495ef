#pragma once
// The settings file read and written as text, in the INI dialect of QSettings.
// QSettings parses every value of a section when any one of them is read (and
// every value of the file before it saves), and its variant parser can be made
// to reserve gigabytes by a value of a few dozen bytes. This reads the file
// once, bounded in size, and decodes only the values asked for. Saving changes
// only the lines of the values it sets, keeping every other line as it stands.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "ui/StoredValue.h"

namespace ui {

class SettingsFile {
 public:
  // A larger file is not read (nor written over): no settings file of this
  // program comes near this size, so it is most likely not one.
  static constexpr qint64 kMaxSize = 1024 * 1024;

  enum class State {
    Missing,     // no file: no values
    Read,        // read whole
    Unreadable,  // cannot be opened or read, or larger than kMaxSize
  };

  // Reads `fileName` as it is now.
  explicit SettingsFile(QString fileName);

  const QString& FileName() const { return fileName_; }
  State state() const { return state_; }
  // Why the file is unreadable, for the user.
  const QString& Problem() const { return problem_; }

  // True when `group` ("" is the top level) holds an entry.
  bool HasEntries(const QString& group) const;
  // The value of `key` in `group` ("" is the top level, [General]); of
  // several entries for it, the last.
  StoredValue Value(const QString& group, const QString& key) const;

  // Sets `key` in `group` to a text or a number, written as QSettings writes a
  // QString or a uint. Nothing is written before Save().
  void SetText(const QString& group, const QString& key, const QString& text);
  void SetNumber(const QString& group, const QString& key, std::uint32_t number);

  // True when a save can be expected to succeed: the file was read (or is
  // missing), an existing file opens for writing and its folder takes a new
  // file.
  bool Writable() const;
  // Writes the values set so far into the file as it is on disk by then, all
  // at once: when this fails the file is left as it was. False when the file
  // cannot be read or written.
  bool Save();

 private:
  struct Change {
    QString group;
    QString key;
    QByteArray raw;  // the value as it appears after "="
  };

  void Set(const QString& group, const QString& key, QByteArray raw);

  QString fileName_;
  State state_ = State::Missing;
  QString problem_;
  QByteArray data_;
  std::vector<Change> changes_;
};

}  // namespace ui
