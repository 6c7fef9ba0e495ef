#include "ui/OptionsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "support/RecordingDialogs.h"
#include "ui/ColourSwatch.h"
#include "ui/ErrorBox.h"

namespace {

using ui::TForm2;
using ui::WindowsFromColor;

// ZeroAdjust before each test, so that "unchanged" can be told from 0.
constexpr std::int32_t kUntouched = 77;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kYellow = 0x00FFFF;

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    UseSettingsFolder("settings");
    test_support::Dialogs().Clear();
    acquisition::ZeroAdjust = kUntouched;
  }

  // Points the user-scope store at a fresh folder below the temporary root.
  void UseSettingsFolder(const QString& name) {
    folder_ = root_.filePath(name);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_);
  }
  QString ConfPath() const { return folder_ + "/Velkor/Tarvix.conf"; }

  // Writes the settings file as text, the way an editor or another program would.
  void WriteConf(const QString& body) {
    ASSERT_TRUE(QDir().mkpath(folder_ + "/Velkor"));
    QFile file(ConfPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[General]\n" + body).toUtf8());
  }

  QVariant Stored(const QString& name) const {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velkor", "Tarvix").value(name);
  }

  static void Press(QWidget& target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
  }

  static void ReleaseMouse(QWidget& target, Qt::MouseButton button) {
    const QPointF inside(4, 4);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, target.mapToGlobal(inside), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
  }

  static void ExpectFields(const TForm2& form, const QString& devId, const QString& zero,
                           std::uint32_t background, std::uint32_t digits) {
    EXPECT_EQ(form.Edit1->text(), devId);
    EXPECT_EQ(form.Edit2->text(), zero);
    EXPECT_EQ(WindowsFromColor(form.Shape1->brushColor()), background);
    EXPECT_EQ(WindowsFromColor(form.Shape2->brushColor()), digits);
  }

  QTemporaryDir root_;
  QString folder_;
};

TEST_F(OptionsDialogTest, NothingStoredGivesTheDefaultsAndCreatesNoStore) {
  TForm2 form;
  form.FormCreate();
  ExpectFields(form, "USB <-> Serial", "0", kBlack, kYellow);
  EXPECT_EQ(acquisition::ZeroAdjust, 0);
  EXPECT_FALSE(QFile::exists(ConfPath()));
}

TEST_F(OptionsDialogTest, LoadingStopsAtTheFirstFaultyValue) {
  struct Case {
    const char* conf;
    const char* devId;
    const char* zero;
    std::uint32_t background;
    std::uint32_t digits;
    std::int32_t zeroAdjust;
    const char* error;  // nullptr: loads without an error
  };
  const char* kDefaultId = "USB <-> Serial";
  const std::vector<Case> table = {
      {"DevID=Bench scope\nZero=-3\nBgColor=255\nTextColor=16711680\n", "Bench scope", "-3",
       0x0000FF, 0xFF0000, -3, nullptr},
      {"DevID=A\nZero=100\nBgColor=0\nTextColor=0\n", "A", "100", kBlack, kBlack, 100, nullptr},
      {"DevID=A\nZero=abc\nBgColor=0\nTextColor=0\n", "A", "abc", kBlack, kBlack, 0, nullptr},
      {"DevID=A\nZero=$10\nBgColor=4294967295\nTextColor=-1\n", "A", "$10", 0xFFFFFF, 0xFFFFFF, 16,
       nullptr},
      {"BgColor=1\nTextColor=2\n", "", "", 0x000001, 0x000002, 0, nullptr},
      {"DevID=a, b\nZero=5\nBgColor=1\nTextColor=2\n", kDefaultId, "0", kBlack, kYellow, kUntouched,
       "Invalid data type for 'DevID'"},
      {"DevID=@ByteArray(abc)\nZero=5\nBgColor=1\nTextColor=2\n", kDefaultId, "0", kBlack, kYellow,
       kUntouched, "Invalid data type for 'DevID'"},
      {"DevID=X\nZero=1, 2\nBgColor=1\nTextColor=2\n", "X", "0", kBlack, kYellow, kUntouched,
       "Invalid data type for 'Zero'"},
      {"DevID=Mine\nZero=5\nTextColor=255\n", "Mine", "5", kBlack, kYellow, kUntouched,
       "Failed to get data for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=abc\nTextColor=255\n", "Mine", "5", kBlack, kYellow, kUntouched,
       "Invalid data type for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=4294967296\nTextColor=255\n", "Mine", "5", kBlack, kYellow,
       kUntouched, "Failed to get data for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=99999999999999999999999\nTextColor=255\n", "Mine", "5", kBlack,
       kYellow, kUntouched, "Failed to get data for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=255\n", "Mine", "5", 0x0000FF, kYellow, kUntouched,
       "Failed to get data for 'TextColor'"},
      {"DevID=Mine\nZero=5\nBgColor=255\nTextColor=1.5\n", "Mine", "5", 0x0000FF, kYellow,
       kUntouched, "Invalid data type for 'TextColor'"},
  };
  int index = 0;
  for (const Case& c : table) {
    SCOPED_TRACE(c.conf);
    UseSettingsFolder(QString("case%1").arg(index++));
    WriteConf(c.conf);
    acquisition::ZeroAdjust = kUntouched;
    TForm2 form;
    std::optional<QString> error;
    try {
      form.FormCreate();
    } catch (const ui::AppError& raised) {
      error = QString::fromStdString(raised.what());
    }
    ExpectFields(form, c.devId, c.zero, c.background, c.digits);
    EXPECT_EQ(acquisition::ZeroAdjust, c.zeroAdjust);
    EXPECT_EQ(error, c.error ? std::optional<QString>(c.error) : std::nullopt);
  }
}

TEST_F(OptionsDialogTest, OkAcceptsOnlyZeroAdjustmentsFromMinus64To64) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> zeroAdjust;  // nullopt: refused
  };
  const std::vector<Case> table = {
      {"64", 64},
      {"-64", -64},
      {"  12", 12},
      {"$40", 64},
      {"0x40", 64},
      {"010", 10},
      {"$FFFFFFC0", -64},
      {"65", std::nullopt},
      {"-65", std::nullopt},
      {"12 ", std::nullopt},
      {"0x41", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
  };
  int index = 0;
  for (const Case& c : table) {
    SCOPED_TRACE(c.text);
    UseSettingsFolder(QString("case%1").arg(index++));
    test_support::Dialogs().Clear();
    acquisition::ZeroAdjust = kUntouched;
    TForm2 form;
    form.show();
    form.Edit2->setText(c.text);
    form.Button1->click();
    if (c.zeroAdjust) {
      EXPECT_TRUE(test_support::Dialogs().errors.empty());
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(form.result(), QDialog::Accepted);
      EXPECT_EQ(Stored("Zero").toString(), QString(c.text));  // stored as typed
      EXPECT_EQ(acquisition::ZeroAdjust, *c.zeroAdjust);
    } else {
      ASSERT_EQ(test_support::Dialogs().errors.size(), 1u);
      EXPECT_EQ(test_support::Dialogs().errors[0].caption, "Error");
      EXPECT_EQ(test_support::Dialogs().errors[0].text, "Invalid zero adjust value");
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.Edit2->text(), QString(c.text));
      EXPECT_EQ(acquisition::ZeroAdjust, kUntouched);
      EXPECT_FALSE(QFile::exists(ConfPath()));
    }
  }
}

TEST_F(OptionsDialogTest, EnterStoresAllFourValuesForTheNextStart) {
  TForm2 form;
  form.FormCreate();
  form.show();
  form.Edit1->setText("My probe");
  form.Edit2->setText("-7");
  form.Shape1->setBrushColor(QColor(1, 2, 3));
  form.Shape2->setBrushColor(QColor(4, 5, 6));
  Press(form, Qt::Key_Return);

  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Stored("BgColor").toLongLong(), 0x030201);  // a number, not the colour's name
  acquisition::ZeroAdjust = kUntouched;
  TForm2 nextStart;
  nextStart.FormCreate();
  ExpectFields(nextStart, "My probe", "-7", 0x030201, 0x060504);
  EXPECT_EQ(acquisition::ZeroAdjust, -7);
}

TEST_F(OptionsDialogTest, CancelAndEscapeReturnToTheStoredSettings) {
  WriteConf("DevID=Stored\nZero=9\nBgColor=255\nTextColor=0\n");
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
    TForm2 form;
    form.FormCreate();
    form.show();
    form.Edit1->setText("Edited");
    form.Edit2->setText("-20");
    form.Shape1->setBrushColor(Qt::green);
    form.Shape2->setBrushColor(Qt::blue);
    acquisition::ZeroAdjust = kUntouched;
    if (byEscape) {
      Press(form, Qt::Key_Escape);
    } else {
      form.Button2->click();
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ExpectFields(form, "Stored", "9", 0x0000FF, kBlack);
    EXPECT_EQ(acquisition::ZeroAdjust, 9);
  }
}

TEST_F(OptionsDialogTest, CancelWithNothingStoredKeepsTheEditsAndDerivesZeroAdjust) {
  const std::vector<std::pair<const char*, std::int32_t>> table = {
      {"100", 100}, {"-3", -3}, {"abc", 0}};
  for (const auto& [text, zeroAdjust] : table) {
    SCOPED_TRACE(text);
    TForm2 form;
    form.show();
    form.Edit1->setText("Edited");
    form.Edit2->setText(text);
    acquisition::ZeroAdjust = kUntouched;
    form.Button2->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Edit1->text(), "Edited");
    EXPECT_EQ(form.Edit2->text(), text);
    EXPECT_EQ(acquisition::ZeroAdjust, zeroAdjust);
    EXPECT_FALSE(QFile::exists(ConfPath()));
  }
}

TEST_F(OptionsDialogTest, CancelShowsAReloadErrorAndClosesAllTheSame) {
  WriteConf("DevID=Stored\nZero=9\nTextColor=0\n");
  TForm2 form;
  form.show();
  form.Button2->click();
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(test_support::Dialogs().errors.size(), 1u);
  EXPECT_EQ(test_support::Dialogs().errors[0].caption, ui::ApplicationTitle());
  EXPECT_EQ(test_support::Dialogs().errors[0].text, "Failed to get data for 'BgColor'");
  EXPECT_EQ(form.Edit1->text(), "Stored");
  EXPECT_EQ(acquisition::ZeroAdjust, kUntouched);
}

TEST_F(OptionsDialogTest, TitleBarCloseKeepsTheEditsWithoutStoringOrReloading) {
  WriteConf("DevID=Stored\nZero=9\nBgColor=255\nTextColor=0\n");
  TForm2 form;
  form.FormCreate();
  form.show();
  form.Edit1->setText("Edited");
  form.Edit2->setText("30");
  acquisition::ZeroAdjust = kUntouched;
  EXPECT_TRUE(form.close());

  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Edit1->text(), "Edited");
  EXPECT_EQ(form.Edit2->text(), "30");
  EXPECT_EQ(acquisition::ZeroAdjust, kUntouched);
  EXPECT_EQ(Stored("DevID").toString(), "Stored");
  EXPECT_TRUE(test_support::Dialogs().errors.empty());
}

TEST_F(OptionsDialogTest, AnUnwritableStoreIsReportedAndTheDialogStaysOpen) {
  // Root ignores permission bits, so the file is made impossible to write by
  // putting a folder where it belongs.
  ASSERT_TRUE(QDir().mkpath(ConfPath()));
  TForm2 form;
  form.show();
  form.Edit1->setText("Typed");
  form.Edit2->setText("5");
  form.Button1->click();

  ASSERT_EQ(test_support::Dialogs().errors.size(), 1u);
  EXPECT_EQ(test_support::Dialogs().errors[0].caption, ui::ApplicationTitle());
  EXPECT_TRUE(test_support::Dialogs().errors[0].text.contains(ConfPath()))
      << test_support::Dialogs().errors[0].text.toStdString();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Edit1->text(), "Typed");
  EXPECT_EQ(form.Edit2->text(), "5");
  EXPECT_EQ(acquisition::ZeroAdjust, kUntouched);
}

TEST_F(OptionsDialogTest, AnyMouseButtonOverASwatchOffersTheColourDialog) {
  struct Case {
    Qt::MouseButton button;
    bool digits;                   // Shape2 instead of Shape1
    std::optional<QColor> answer;  // nullopt: the user cancels
  };
  const std::vector<Case> table = {
      {Qt::LeftButton, false, QColor(10, 20, 30)},
      {Qt::RightButton, true, QColor(40, 50, 60)},
      {Qt::MiddleButton, true, std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(static_cast<int>(c.button));
    test_support::Dialogs().Clear();
    if (c.answer) test_support::Dialogs().colorAnswers.push_back(*c.answer);
    TForm2 form;
    form.show();
    ui::ColourSwatch& swatch = c.digits ? *form.Shape2 : *form.Shape1;
    const QColor before = swatch.brushColor();
    ReleaseMouse(swatch, c.button);

    ASSERT_EQ(test_support::Dialogs().colorRequests.size(), 1u);
    EXPECT_EQ(test_support::Dialogs().colorRequests[0], before);
    EXPECT_EQ(swatch.brushColor(), c.answer.value_or(before));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(QFile::exists(ConfPath()));
  }
}

}  // namespace
