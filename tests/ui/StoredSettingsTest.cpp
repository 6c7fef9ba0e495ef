#include "ui/StoredSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "ui/ErrorBox.h"

namespace {

// Reading the store without a window, as a run without one does: the same
// values, in the same order, stopping at the same fault as the dialog.
TEST(StoredSettings, ReadsTheStoreInOrderAndStopsAtTheFirstFault) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  struct Case {
    const char* conf;  // nullptr: no store at all
    const char* deviceId;
    const char* zeroText;
    std::uint32_t background;
    const char* error;  // nullptr: read without an error
  };
  const std::vector<Case> cases = {
      {nullptr, "USB <-> Serial", "0", 0x000000, nullptr},
      {"DevID=Bench scope\nZero=-3\nBgColor=255\nTextColor=1\n", "Bench scope", "-3", 0x0000FF,
       nullptr},
      {"BgColor=1\nTextColor=2\n", "", "", 0x000001, nullptr},
      // Another window's group alone: the four values are still not stored.
      {"[Measurements]\nOpen=true\n", "USB <-> Serial", "0", 0x000000, nullptr},
      {"DevID=X\nZero=1, 2\nBgColor=1\nTextColor=2\n", "X", "0", 0x000000,
       "Invalid data type for 'Zero'"},
      {"DevID=Mine\nZero=5\nTextColor=255\n", "Mine", "5", 0x000000,
       "Failed to get data for 'BgColor'"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf ? c.conf : "no store");
    const QString folder = root.filePath(QString("case%1").arg(index++));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    if (c.conf) {
      ASSERT_TRUE(QDir().mkpath(folder + "/Velkor"));
      QFile file(folder + "/Velkor/Tarvix.conf");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("[General]\n") + c.conf);
    }
    ui::Settings settings;
    std::optional<QString> error;
    try {
      ui::ReadStoredSettings(settings);
    } catch (const ui::AppError& raised) {
      error = QString::fromStdString(raised.what());
    }
    EXPECT_EQ(settings.deviceId, c.deviceId);
    EXPECT_EQ(settings.zeroText, c.zeroText);
    EXPECT_EQ(settings.backgroundColour, c.background);
    EXPECT_EQ(error, c.error ? std::optional<QString>(c.error) : std::nullopt);
  }
}

TEST(StoredSettings, TheZeroAdjustmentIsTheZeroTextsIntegerOrZero) {
  const std::vector<std::pair<QString, std::int32_t>> cases = {
      {"-3", -3}, {"64", 64}, {"$10", 16}, {"  7", 7}, {"abc", 0}, {"", 0}, {"1.5", 0}};
  for (const auto& [text, zeroAdjust] : cases) {
    EXPECT_EQ(ui::ZeroAdjustFromText(text), zeroAdjust) << text.toStdString();
  }
}

}  // namespace
