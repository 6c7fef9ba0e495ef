#include "ui/OptionsDialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "support/RecordingDialogs.h"
#include "ui/ColourSwatch.h"
#include "ui/ErrorBox.h"

namespace {

using ui::WindowsFromColor;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kYellow = 0x00FFFF;

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    UseSettingsFolder("settings");
  }

  // A dialog as start-up makes it, reporting to this test's boxes.
  std::unique_ptr<ui::OptionsDialog> MakeDialog() {
    return std::make_unique<ui::OptionsDialog>(dialogs_, errors_);
  }
  // The boxes shown so far, including those put off until the handler returned.
  const std::vector<test_support::RecordingDialogs::Box>& Boxes() {
    test_support::ShowPendingErrorBoxes();
    return dialogs_.errors;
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

  static void ExpectFields(const ui::OptionsDialog& form, const QString& devId, const QString& zero,
                           std::uint32_t background, std::uint32_t digits) {
    EXPECT_EQ(form.deviceIdEdit->text(), devId);
    EXPECT_EQ(form.zeroAdjustEdit->text(), zero);
    EXPECT_EQ(WindowsFromColor(form.backgroundSwatch->brushColor()), background);
    EXPECT_EQ(WindowsFromColor(form.digitsSwatch->brushColor()), digits);
  }

  QTemporaryDir root_;
  QString folder_;
  test_support::RecordingDialogs dialogs_;
  ui::ErrorReporter errors_{dialogs_, "Tarvix"};
};

TEST_F(OptionsDialogTest, NothingStoredGivesTheDefaultsAndCreatesNoStore) {
  auto dialog = MakeDialog();
  ui::OptionsDialog& form = *dialog;
  EXPECT_EQ(form.ZeroAdjust(), 0);
  form.LoadAtStartup();
  ExpectFields(form, "USB <-> Serial", "0", kBlack, kYellow);
  EXPECT_EQ(form.ZeroAdjust(), 0);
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
      {"DevID=a, b\nZero=5\nBgColor=1\nTextColor=2\n", kDefaultId, "0", kBlack, kYellow, 0,
       "Invalid data type for 'DevID'"},
      {"DevID=@ByteArray(abc)\nZero=5\nBgColor=1\nTextColor=2\n", kDefaultId, "0", kBlack, kYellow,
       0, "Invalid data type for 'DevID'"},
      {"DevID=X\nZero=1, 2\nBgColor=1\nTextColor=2\n", "X", "0", kBlack, kYellow, 0,
       "Invalid data type for 'Zero'"},
      {"DevID=Mine\nZero=5\nTextColor=255\n", "Mine", "5", kBlack, kYellow, 0,
       "Failed to get data for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=abc\nTextColor=255\n", "Mine", "5", kBlack, kYellow, 0,
       "Invalid data type for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=4294967296\nTextColor=255\n", "Mine", "5", kBlack, kYellow, 0,
       "Failed to get data for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=99999999999999999999999\nTextColor=255\n", "Mine", "5", kBlack,
       kYellow, 0, "Failed to get data for 'BgColor'"},
      {"DevID=Mine\nZero=5\nBgColor=255\n", "Mine", "5", 0x0000FF, kYellow, 0,
       "Failed to get data for 'TextColor'"},
      {"DevID=Mine\nZero=5\nBgColor=255\nTextColor=1.5\n", "Mine", "5", 0x0000FF, kYellow, 0,
       "Invalid data type for 'TextColor'"},
  };
  int index = 0;
  for (const Case& c : table) {
    SCOPED_TRACE(c.conf);
    UseSettingsFolder(QString("case%1").arg(index++));
    WriteConf(c.conf);
    auto dialog = MakeDialog();
    ui::OptionsDialog& form = *dialog;
    std::optional<QString> error;
    try {
      form.LoadAtStartup();
    } catch (const ui::AppError& raised) {
      error = QString::fromStdString(raised.what());
    }
    ExpectFields(form, c.devId, c.zero, c.background, c.digits);
    EXPECT_EQ(form.ZeroAdjust(), c.zeroAdjust);
    EXPECT_EQ(error, c.error ? std::optional<QString>(c.error) : std::nullopt);
  }
}

TEST_F(OptionsDialogTest, AFailedLoadKeepsTheZeroAdjustmentItHad) {
  WriteConf("DevID=A\nZero=21\nBgColor=0\nTextColor=0\n");
  auto dialog = MakeDialog();
  dialog->LoadAtStartup();
  ASSERT_EQ(dialog->ZeroAdjust(), 21);
  WriteConf("DevID=B\nZero=-9\nTextColor=0\n");
  EXPECT_THROW(dialog->LoadSettings(), ui::AppError);
  EXPECT_EQ(dialog->zeroAdjustEdit->text(), "-9") << "the fields before the fault are loaded";
  EXPECT_EQ(dialog->ZeroAdjust(), 21);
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
    dialogs_.Clear();
    auto dialog = MakeDialog();
    ui::OptionsDialog& form = *dialog;
    form.zeroAdjustEdit->setText("  33");  // a start-up with 33 typed and nothing stored
    form.LoadAtStartup();
    ASSERT_EQ(form.ZeroAdjust(), 33);
    form.show();
    form.zeroAdjustEdit->setText(c.text);
    form.okButton->click();
    if (c.zeroAdjust) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(form.result(), QDialog::Accepted);
      EXPECT_EQ(Stored("Zero").toString(), QString(c.text));  // stored as typed
      EXPECT_EQ(form.ZeroAdjust(), *c.zeroAdjust);
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].caption, "Error");
      EXPECT_EQ(Boxes()[0].text, "Invalid zero adjust value");
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.zeroAdjustEdit->text(), QString(c.text));
      EXPECT_EQ(form.ZeroAdjust(), 33);
      EXPECT_FALSE(QFile::exists(ConfPath()));
    }
  }
}

TEST_F(OptionsDialogTest, EnterStoresAllFourValuesForTheNextStart) {
  auto dialog = MakeDialog();
  ui::OptionsDialog& form = *dialog;
  form.LoadAtStartup();
  form.show();
  form.deviceIdEdit->setText("My probe");
  form.zeroAdjustEdit->setText("-7");
  form.backgroundSwatch->setBrushColor(QColor(1, 2, 3));
  form.digitsSwatch->setBrushColor(QColor(4, 5, 6));
  Press(form, Qt::Key_Return);

  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ZeroAdjust(), -7);
  EXPECT_EQ(Stored("BgColor").toLongLong(), 0x030201);  // a number, not the colour's name
  auto nextStart = MakeDialog();
  nextStart->LoadAtStartup();
  ExpectFields(*nextStart, "My probe", "-7", 0x030201, 0x060504);
  EXPECT_EQ(nextStart->ZeroAdjust(), -7);
}

TEST_F(OptionsDialogTest, CancelAndEscapeReturnToTheStoredSettings) {
  WriteConf("DevID=Stored\nZero=9\nBgColor=255\nTextColor=0\n");
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
    auto dialog = MakeDialog();
    ui::OptionsDialog& form = *dialog;
    form.LoadAtStartup();
    form.show();
    form.deviceIdEdit->setText("Edited");
    form.zeroAdjustEdit->setText("-20");
    form.backgroundSwatch->setBrushColor(Qt::green);
    form.digitsSwatch->setBrushColor(Qt::blue);
    if (byEscape) {
      Press(form, Qt::Key_Escape);
    } else {
      form.cancelButton->click();
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ExpectFields(form, "Stored", "9", 0x0000FF, kBlack);
    EXPECT_EQ(form.ZeroAdjust(), 9);
  }
}

TEST_F(OptionsDialogTest, CancelWithNothingStoredKeepsTheEditsAndDerivesZeroAdjust) {
  const std::vector<std::pair<const char*, std::int32_t>> table = {
      {"100", 100}, {"-3", -3}, {"abc", 0}};
  for (const auto& [text, zeroAdjust] : table) {
    SCOPED_TRACE(text);
    auto dialog = MakeDialog();
    ui::OptionsDialog& form = *dialog;
    form.show();
    form.deviceIdEdit->setText("Edited");
    form.zeroAdjustEdit->setText(text);
    form.cancelButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.deviceIdEdit->text(), "Edited");
    EXPECT_EQ(form.zeroAdjustEdit->text(), text);
    EXPECT_EQ(form.ZeroAdjust(), zeroAdjust);
    EXPECT_FALSE(QFile::exists(ConfPath()));
  }
}

TEST_F(OptionsDialogTest, CancelShowsAReloadErrorAndClosesAllTheSame) {
  WriteConf("DevID=Stored\nZero=9\nTextColor=0\n");
  auto dialog = MakeDialog();
  ui::OptionsDialog& form = *dialog;
  form.show();
  form.zeroAdjustEdit->setText("44");
  form.cancelButton->click();
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Tarvix");
  EXPECT_EQ(Boxes()[0].text, "Failed to get data for 'BgColor'");
  EXPECT_EQ(form.deviceIdEdit->text(), "Stored");
  EXPECT_EQ(form.ZeroAdjust(), 0) << "the reload stopped before deriving it";
}

TEST_F(OptionsDialogTest, TitleBarCloseKeepsTheEditsWithoutStoringOrReloading) {
  WriteConf("DevID=Stored\nZero=9\nBgColor=255\nTextColor=0\n");
  auto dialog = MakeDialog();
  ui::OptionsDialog& form = *dialog;
  form.LoadAtStartup();
  form.show();
  form.deviceIdEdit->setText("Edited");
  form.zeroAdjustEdit->setText("30");
  EXPECT_TRUE(form.close());

  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.deviceIdEdit->text(), "Edited");
  EXPECT_EQ(form.zeroAdjustEdit->text(), "30");
  EXPECT_EQ(form.ZeroAdjust(), 9);
  EXPECT_EQ(Stored("DevID").toString(), "Stored");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(OptionsDialogTest, AnUnwritableStoreIsReportedAndTheDialogStaysOpen) {
  // Root ignores permission bits, so the file is made impossible to write by
  // putting a folder where it belongs.
  ASSERT_TRUE(QDir().mkpath(ConfPath()));
  auto dialog = MakeDialog();
  ui::OptionsDialog& form = *dialog;
  form.show();
  form.deviceIdEdit->setText("Typed");
  form.zeroAdjustEdit->setText("5");
  form.okButton->click();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Tarvix");
  EXPECT_TRUE(Boxes()[0].text.contains(ConfPath())) << Boxes()[0].text.toStdString();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.deviceIdEdit->text(), "Typed");
  EXPECT_EQ(form.zeroAdjustEdit->text(), "5");
  EXPECT_EQ(form.ZeroAdjust(), 0);
}

TEST_F(OptionsDialogTest, AnyMouseButtonOverASwatchOffersTheColourDialog) {
  struct Case {
    Qt::MouseButton button;
    bool digits;                   // the digits swatch, not the background one
    std::optional<QColor> answer;  // nullopt: the user cancels
  };
  const std::vector<Case> table = {
      {Qt::LeftButton, false, QColor(10, 20, 30)},
      {Qt::RightButton, true, QColor(40, 50, 60)},
      {Qt::MiddleButton, true, std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(static_cast<int>(c.button));
    dialogs_.Clear();
    if (c.answer) dialogs_.colorAnswers.push_back(*c.answer);
    auto dialog = MakeDialog();
    ui::OptionsDialog& form = *dialog;
    form.show();
    ui::ColourSwatch& swatch = c.digits ? *form.digitsSwatch : *form.backgroundSwatch;
    const QColor before = swatch.brushColor();
    ReleaseMouse(swatch, c.button);

    ASSERT_EQ(dialogs_.colorRequests.size(), 1u);
    EXPECT_EQ(dialogs_.colorRequests[0], before);
    EXPECT_EQ(swatch.brushColor(), c.answer.value_or(before));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(QFile::exists(ConfPath()));
  }
}

}  // namespace

namespace {

// The swatches are reached with Tab, between the zero adjustment and OK, and
// Space on one offers the colour dialog as a click does; a screen reader
// hears them as buttons named after the colour they set, and the fields by
// their labels.
TEST_F(OptionsDialogTest, TabReachesTheSwatchesAndSpaceOffersTheColourDialog) {
  auto dialog = MakeDialog();
  ui::OptionsDialog& form = *dialog;
  form.show();
  QApplication::setActiveWindow(&form);
  form.zeroAdjustEdit->setFocus(Qt::OtherFocusReason);
  QStringList order;
  for (int i = 0; i < 5; ++i) {
    Press(*QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->accessibleName() + QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order[0], "Background colour");
  EXPECT_EQ(order[1], "Digits colour");
  EXPECT_EQ(QApplication::focusWidget(), form.deviceIdEdit) << "round again: " << order.join(", ").toStdString();

  dialogs_.colorAnswers.push_back(QColor(1, 2, 3));
  form.digitsSwatch->setFocus(Qt::TabFocusReason);
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(form.digitsSwatch, &space);
  }
  ASSERT_EQ(dialogs_.colorRequests.size(), 1u);
  EXPECT_EQ(form.digitsSwatch->brushColor(), QColor(1, 2, 3));

  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.deviceIdEdit)->text(QAccessible::Name),
            "Device ID");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.zeroAdjustEdit)->text(QAccessible::Name),
            "Zero adjust");
  for (ui::ColourSwatch* swatch : {form.backgroundSwatch, form.digitsSwatch}) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(swatch);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_TRUE(button->state().focusable);
    EXPECT_EQ(button->text(QAccessible::Name), swatch->accessibleName());
  }
}

}  // namespace
