// Saves over arbitrary settings files: a save either writes the values so
// that they read back as written (the store itself checks, before writing,
// that every other entry is kept), or it is refused and the file is left as
// it was.

#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdint>
#include <cstdlib>

#include "ui/ErrorBox.h"
#include "ui/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QString folder = [] {
    const QString path = QStringLiteral("/tmp/tarvix-fuzz-settings-save-%1").arg(::getpid());
    QDir().mkpath(path + "/Velkor");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    return path;
  }();
  const QString fileName = folder + "/Velkor/Tarvix.conf";
  const QByteArrayView input(data, static_cast<qsizetype>(size));
  {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(input.data(), input.size());
  }
  // Texts QSettings would have to quote, escape or mark, in the top level
  // and in a group of their own.
  const QString text = QStringLiteral(" a, \"b\"; @c\\") + QChar(u'\0') + "d";
  const QString groupText = QStringLiteral("@10 ;x");
  ui::SettingsStore store;
  store.WriteString(ui::kDevIdValue, text);
  store.WriteColour(ui::kBgColorValue, 0x123456);
  store.WriteText("Measurements", "Left", groupText);
  try {
    store.Commit();
  } catch (const ui::AppError&) {
    // Refused (the input ends inside an open quote, say): nothing changed.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != input) std::abort();
    return 0;
  }
  const ui::SettingsStore saved;
  if (saved.ReadString(ui::kDevIdValue) != text.left(text.indexOf(QChar(u'\0'))) ||
      saved.ReadColour(ui::kBgColorValue) != 0x123456 ||
      saved.ReadText("Measurements", "Left") != groupText) {
    std::abort();
  }
  return 0;
}
