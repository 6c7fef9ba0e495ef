#include "ui/StoredSettings.h"

#include <utility>

#include "ui/ErrorBox.h"
#include "ui/IntegerText.h"
#include "ui/SettingsStore.h"

namespace ui {

void ReadStoredSettings(Settings& settings) {
  const SettingsStore store;
  if (!store.Exists()) return;
  settings.deviceId = store.ReadString(kDevIdValue);
  settings.zeroText = store.ReadString(kZeroValue);
  settings.backgroundColour = store.ReadColour(kBgColorValue);
  settings.digitsColour = store.ReadColour(kTextColorValue);
}

std::vector<QString> ReadInstrumentSettings(Settings& settings) {
  std::vector<QString> problems;
  try {
    const SettingsStore store;
    if (!store.Exists()) return problems;
    if (!store.Holds(kDevIdValue)) {
      problems.push_back(
          QStringLiteral("The settings in '%1' have no '%2'").arg(store.FileName(), QLatin1String(kDevIdValue)));
    }
    for (const auto& [name, text] : {std::pair{kDevIdValue, &settings.deviceId},
                                     std::pair{kZeroValue, &settings.zeroText}}) {
      try {
        *text = store.ReadString(name);
      } catch (const AppError& error) {
        problems.push_back(QString::fromStdString(error.what()));
      }
    }
  } catch (const AppError& error) {
    problems.push_back(QString::fromStdString(error.what()));
  }
  return problems;
}

std::int32_t ZeroAdjustFromText(const QString& zeroText) {
  return ParseInteger(zeroText).value_or(0);
}

}  // namespace ui
