#pragma once
// The persistent store of the four settings: QSettings in the native format
// under the user scope, organisation "Velkor", application "Tarvix" (on Linux
// the file ~/.config/Velkor/Tarvix.conf). A store object is made for one load
// or one save and released when it ends.

#include <QSettings>
#include <QString>
#include <cstdint>

namespace ui {

// Names of the stored values.
inline constexpr char kDevIdValue[] = "DevID";
inline constexpr char kZeroValue[] = "Zero";
inline constexpr char kBgColorValue[] = "BgColor";
inline constexpr char kTextColorValue[] = "TextColor";

class SettingsStore {
 public:
  SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The store exists once it holds at least one value.
  bool Exists() const;
  QString FileName() const;

  // A text value: missing reads as the empty text; a plain text reads as its
  // characters up to the first zero character; any other kind raises
  // AppError "Invalid data type for '<name>'".
  QString ReadString(const QString& name) const;
  // A colour value (0x00BBGGRR): a whole number within 32 bits. Missing or
  // too large raises AppError "Failed to get data for '<name>'"; any other
  // kind raises AppError "Invalid data type for '<name>'".
  std::uint32_t ReadColour(const QString& name) const;

  // Raises AppError naming the settings file when it cannot be written, so
  // that a save fails before anything is written.
  void CheckWritable() const;
  void WriteString(const QString& name, const QString& text);
  void WriteColour(const QString& name, std::uint32_t colour);
  // Writes the values to the file; raises AppError naming the file when the
  // system refuses.
  void Commit();

 private:
  QSettings settings_;
};

}  // namespace ui
