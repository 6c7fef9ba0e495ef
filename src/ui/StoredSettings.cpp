#include "ui/StoredSettings.h"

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

std::int32_t ZeroAdjustFromText(const QString& zeroText) {
  return ParseInteger(zeroText).value_or(0);
}

}  // namespace ui
