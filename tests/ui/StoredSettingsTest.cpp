#include "ui/StoredSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "ui/ErrorBox.h"
#include "ui/SettingsFile.h"

namespace {

// Reading the store without a window, as the Options dialog loads it: the
// same values, in the same order, stopping at the same fault.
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

// What a run without a window reads: the Device ID and the zero text, each
// on its own, with what is wrong named by the value it concerns; colours
// are not read at all.
TEST(StoredSettings, ARunWithoutAWindowReadsEachOfItsValuesAndNamesWhatIsWrong) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  struct Case {
    QByteArray conf;  // empty: no store at all
    const char* deviceId;
    const char* zeroText;
    std::vector<QString> problems;  // "%1" stands for the file's name
  };
  const QString noDevId = "The settings in '%1' have no 'DevID'";
  const std::vector<Case> cases = {
      {"", "USB <-> Serial", "0", {}},
      {"DevID=Bench scope\nZero=-3\nBgColor=255\nTextColor=1\n", "Bench scope", "-3", {}},
      {"DevID=Mine\nZero=5\n", "Mine", "5", {}},
      {"DevID=Mine\nZero=5\nBgColor=1, 2\n", "Mine", "5", {}},
      {"Zero=5\nBgColor=1\nTextColor=2\n", "", "5", {noDevId}},
      {"DevID=1, 2\nZero=4\n", "USB <-> Serial", "4", {"Invalid data type for 'DevID'"}},
      {"DevID=X\nZero=1, 2\n", "X", "0", {"Invalid data type for 'Zero'"}},
      // Bytes that are no settings file: one line reads as a key with a value.
      {QByteArray("\x13\xc7k\xff=\x01\x9e\n\xa4\x00\x7f", 11), "", "", {noDevId}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf.toStdString());
    const QString folder = root.filePath(QString("case%1").arg(index++));
    const QString fileName = folder + "/Velkor/Tarvix.conf";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    if (!c.conf.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(folder + "/Velkor"));
      QFile file(fileName);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.conf.startsWith("DevID") || c.conf.startsWith("Zero")
                     ? QByteArray("[General]\n") + c.conf
                     : c.conf);
    }
    ui::Settings settings;
    const std::vector<QString> problems = ui::ReadInstrumentSettings(settings);
    EXPECT_EQ(settings.deviceId, c.deviceId);
    EXPECT_EQ(settings.zeroText, c.zeroText);
    std::vector<QString> expected;
    for (const QString& problem : c.problems) {
      expected.push_back(problem.contains("%1") ? problem.arg(fileName) : problem);
    }
    EXPECT_EQ(problems, expected);
  }
}

// A file that cannot be read is said once, and nothing of it is used.
TEST(StoredSettings, ARunWithoutAWindowSaysOnceThatTheFileCannotBeRead) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.path());
  ASSERT_TRUE(QDir().mkpath(root.filePath("Velkor")));
  QFile file(root.filePath("Velkor/Tarvix.conf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("[General]\nDevID=Mine\n") +
             QByteArray(ui::SettingsFile::kMaxSize, '#'));
  file.close();
  ui::Settings settings;
  const std::vector<QString> problems = ui::ReadInstrumentSettings(settings);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].startsWith("Cannot read the settings from '" + file.fileName() + "': "))
      << problems[0].toStdString();
  EXPECT_EQ(settings.deviceId, "USB <-> Serial");
}

TEST(StoredSettings, TheZeroAdjustmentIsTheZeroTextsIntegerOrZero) {
  const std::vector<std::pair<QString, std::int32_t>> cases = {
      {"-3", -3}, {"64", 64}, {"$10", 16}, {"  7", 7}, {"abc", 0}, {"", 0}, {"1.5", 0}};
  for (const auto& [text, zeroAdjust] : cases) {
    EXPECT_EQ(ui::ZeroAdjustFromText(text), zeroAdjust) << text.toStdString();
  }
}

}  // namespace
