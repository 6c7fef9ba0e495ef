// The settings reader over arbitrary settings files: each value reads as its
// text or colour, or raises the error the store's rules name; nothing else.
// A value of another group reads by the same rules.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdint>
#include <cstdlib>

#include "support/ReferenceIntegerText.h"
#include "ui/ErrorBox.h"
#include "ui/IntegerText.h"
#include "ui/SettingsStore.h"

namespace {

// Reads one value; true when it read, false when it raised one of the errors
// the store's rules allow for `name`.
template <typename Read>
bool ReadsOrRefuses(const QString& name, Read read) {
  try {
    read();
    return true;
  } catch (const ui::AppError& error) {
    const QString message = QString::fromStdString(error.what());
    if (message != QStringLiteral("Invalid data type for '%1'").arg(name) &&
        message != QStringLiteral("Failed to get data for '%1'").arg(name)) {
      std::abort();
    }
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder for the run; the store reads the file afresh each time.
  static const QString folder = [] {
    const QString path = QStringLiteral("/tmp/tarvix-fuzz-settings-%1").arg(::getpid());
    QDir().mkpath(path + "/Velkor");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    return path;
  }();
  {
    QFile file(folder + "/Velkor/Tarvix.conf");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  // A file over the size limit is refused whole; the fuzzer's inputs stay
  // below it unless asked otherwise.
  const ui::SettingsStore store;
  try {
    store.Exists();
  } catch (const ui::AppError&) {
    if (size <= static_cast<std::size_t>(ui::SettingsFile::kMaxSize)) std::abort();
    return 0;
  }
  QString zero;
  ReadsOrRefuses(ui::kDevIdValue, [&] {
    if (store.ReadString(ui::kDevIdValue).contains(QChar(u'\0'))) std::abort();
  });
  if (ReadsOrRefuses(ui::kZeroValue, [&] { zero = store.ReadString(ui::kZeroValue); })) {
    if (ui::ParseInteger(zero) != test_support::ReferenceParseInteger(zero.toStdString())) {
      std::abort();
    }
  }
  ReadsOrRefuses(ui::kBgColorValue, [&] { store.ReadColour(ui::kBgColorValue); });
  ReadsOrRefuses(ui::kTextColorValue, [&] { store.ReadColour(ui::kTextColorValue); });
  ReadsOrRefuses(QStringLiteral("Left"), [&] { store.ReadText("Measurements", "Left"); });
  return 0;
}
