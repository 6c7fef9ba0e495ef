#pragma once
// The persistent store of the four settings: the file QSettings uses in the
// native format under the user scope, organisation "Velkor", application
// "Tarvix" (on Linux ~/.config/Velkor/Tarvix.conf), read and written by
// SettingsFile so that no stored value ever reaches Qt's variant parser. Only
// that file is read: QSettings' read-only fallbacks (~/.config/Velkor.conf and
// the system-wide files), which this program never writes, are not. A store
// object is made for one load or one save and released when it ends.

#include <QString>
#include <cstdint>

#include "ui/SettingsFile.h"

namespace ui {

// Names of the stored values.
inline constexpr char kDevIdValue[] = "DevID";
inline constexpr char kZeroValue[] = "Zero";
inline constexpr char kBgColorValue[] = "BgColor";
inline constexpr char kTextColorValue[] = "TextColor";

class SettingsStore {
 public:
  // Reads the file as it is now. A file that cannot be read, or is larger
  // than SettingsFile::kMaxSize, makes every read raise AppError "Cannot read
  // the settings from '<file>': <reason>" and every save fail, so that
  // nothing is shown or written that would lose what the file holds.
  SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The store of the four values exists once the top level holds at least
  // one value; other groups (the places of other windows) do not count, so
  // that they never make the four values read as missing or faulty.
  bool Exists() const;
  QString FileName() const;

  // Whether the top level holds a value of that name, of whatever kind.
  bool Holds(const QString& name) const;
  // A text value: missing reads as the empty text; a plain text reads as its
  // characters up to the first zero character; any other kind raises
  // AppError "Invalid data type for '<name>'".
  QString ReadString(const QString& name) const;
  // A colour value (0x00BBGGRR): a whole number within 32 bits. Missing or
  // too large raises AppError "Failed to get data for '<name>'"; any other
  // kind raises AppError "Invalid data type for '<name>'".
  std::uint32_t ReadColour(const QString& name) const;
  // A text value of another group (an INI section) of the same file, by the
  // rules of ReadString.
  QString ReadText(const QString& group, const QString& key) const;

  // Raises AppError naming the settings file when it cannot be written, so
  // that a save fails before anything is written.
  void CheckWritable() const;
  void WriteString(const QString& name, const QString& text);
  void WriteColour(const QString& name, std::uint32_t colour);
  // Sets a text value of another group; the four values are not touched.
  void WriteText(const QString& group, const QString& key, const QString& text);
  // Writes the values set so far to the file, all or nothing; raises AppError
  // naming the file when it cannot be read or written.
  void Commit();

 private:
  void CheckReadable() const;
  QString ReadTextValue(const QString& group, const QString& key) const;

  SettingsFile file_;
};

}  // namespace ui
