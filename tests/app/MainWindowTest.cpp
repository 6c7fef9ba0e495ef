#include "app/MainWindow.h"

#include <QFile>
#include <QImage>
#include <algorithm>
#include <vector>

#include "app/AppFixture.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"
#include "ui/ErrorBox.h"
#include "ui/OptionsDialog.h"

namespace {

using test_support::AppFixture;
using test_support::Dialogs;
using test_support::FramesOf;
using Calls = std::vector<std::string>;

TEST(ErrorBoxRules, TitleFromTheExecutablesName) {
  const std::vector<std::pair<QString, QString>> table = {
      {"/usr/bin/tarvix", "Tarvix"},
      {"TARVIX.EXE", "Tarvix"},
      {"/opt/x/scope.tool.bin", "Scope"},
      {"my-Tarvix", "My-tarvix"},
  };
  for (const auto& [path, title] : table)
    EXPECT_EQ(ui::TitleFromExecutable(path), title) << path.toStdString();
}

TEST(ErrorBoxRules, APeriodFollowsMessagesThatEndAfterIt) {
  const std::vector<std::pair<QString, QString>> table = {
      {"", ""},
      {"File access denied", "File access denied."},
      {"I/O error 32", "I/O error 32."},
      {"Bitmap image is not valid.", "Bitmap image is not valid."},
      {"Stop!", "Stop!"},
      {"Cannot open file \"/x/grid.bmp\". No such file or directory",
       "Cannot open file \"/x/grid.bmp\". No such file or directory."},
  };
  for (const auto& [message, text] : table) EXPECT_EQ(ui::ErrorBoxText(message), text);
}

TEST_F(AppFixture, StartsWithTheDefaultsAndNoErrors) {
  Start();
  EXPECT_TRUE(Dialogs().errors.empty());
  EXPECT_EQ(form1().windowTitle(), "Tarvix");
  EXPECT_EQ(form1().centralWidget()->size(), QSize(505, 363));
  EXPECT_TRUE(form1().b_s2->isChecked());
  EXPECT_TRUE(form1().b_ti->isChecked());
  EXPECT_TRUE(form1().b_e1->isChecked());
  EXPECT_TRUE(form1().SpeedButton1->isChecked());
  EXPECT_TRUE(form1().b_on->isChecked() && form1().b_on->isEnabled());
  EXPECT_EQ(form1().level->value(), 5);
  EXPECT_TRUE(form1().Timer_s->isActive());
  EXPECT_TRUE(form1().Timer2->isActive());
  EXPECT_FALSE(form1().timer_r->isActive());
  EXPECT_EQ(d2xx::OutBuffer[0], 0xFF) << "the clock pattern is built";
  EXPECT_EQ(display::BackBuffer().size(), QSize(344, 303));
}

TEST_F(AppFixture, AMissingOrCorruptGridPictureIsShownAndTheInstrumentStillWorks) {
  struct Case {
    QByteArray content;  // empty: no file
    QString expected;
  };
  const std::vector<Case> cases = {
      {{}, "Cannot open file \"" + work_.filePath("grid.bmp") + "\". No such file or directory."},
      {"BM this is no picture", "Bitmap image is not valid."},
  };
  for (const auto& c : cases) {
    QFile::remove(work_.filePath("grid.bmp"));
    if (!c.content.isEmpty()) {
      QFile file(work_.filePath("grid.bmp"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.content);
    }
    Dialogs().Clear();
    ResetInstrumentState();
    connection::Connected = true;
    windows_ = {};
    windows_ = app::CreateWindows();
    ASSERT_EQ(Dialogs().errors.size(), 1u);
    EXPECT_EQ(Dialogs().errors[0].caption, "Tarvix");
    EXPECT_EQ(Dialogs().errors[0].text, c.expected);
    EXPECT_EQ(d2xx::OutBuffer[0], 0xFF);
    EXPECT_FALSE(connection::Connected);
    EXPECT_EQ(display::BackBuffer().size(), QSize(344, 303));
    EXPECT_EQ(display::BackBuffer().pixelColor(100, 100), QColor(Qt::black));

    Connect();
    driver_->readStream = FramesOf(std::vector<std::uint8_t>(30, 200));
    form1().Timer_sTimer();
    EXPECT_EQ(QColor(display::BackBuffer().pixel(12, 220)), QColor(Qt::yellow))
        << "the trace is drawn on the black picture";
  }
}

TEST_F(AppFixture, SupervisorTicksWaitForStartupAndDriveThePowerButtons) {
  CopyGrid();
  {
    app::TForm1 alone;
    alone.Timer2Timer();
    EXPECT_TRUE(driver_->calls.empty()) << "a tick before start-up has completed does nothing";
  }

  windows_ = app::CreateWindows();
  driver_->deviceCount = 0;
  form1().Timer2Timer();
  EXPECT_FALSE(form1().b_on->isEnabled());
  EXPECT_TRUE(form1().b_off->isChecked());

  driver_->deviceCount = 1;
  form1().b_s3->click();  // 5 ms while disconnected
  form1().SpeedButton2->click();
  form1().Timer2Timer();
  EXPECT_TRUE(connection::Connected);
  EXPECT_TRUE(form1().b_on->isEnabled() && form1().b_on->isChecked());
  EXPECT_EQ(d2xx::BaudRate, 27200);
  EXPECT_EQ(acquisition::VoltageMultiplier, 1);
  EXPECT_TRUE(form1().b_s3->isChecked()) << "configuration touches no button";
  EXPECT_TRUE(form1().SpeedButton2->isChecked());
  EXPECT_EQ(display::PointCount, 320);
}

TEST_F(AppFixture, TheDescriptionIsReadFromTheOptionsDialogAtEachAttempt) {
  Start();
  windows_.Form2->Edit1->setText("My probe");
  form1().Timer2Timer();
  EXPECT_EQ(driver_->calls, (Calls{"ListDevices", "ListDevices", "OpenEx(My probe)"}));
  EXPECT_FALSE(connection::Connected);
  EXPECT_FALSE(form1().b_on->isEnabled());
}

TEST_F(AppFixture, ScopeTickShowsTheMeanAndTheTrace) {
  Start();
  Connect();
  std::vector<std::uint8_t> codes(400, 100);
  codes[0] = 255;  // not part of the readout
  codes[1] = 127;
  codes[2] = 128;  // samples 1..16: 127, 128, then 100s
  driver_->readStream = FramesOf(codes);
  form1().Timer_sTimer();
  EXPECT_EQ(driver_->calls, (Calls{"Purge(1)", "Purge(2)", "Write(32640)", "Read(32768)"}));
  // (127 + 128 + 14 × 100) / 16 = 103.4375 → (127 − 103.4375) / 255 × 2.5
  EXPECT_EQ(form1().Panel4->text(), display::FormatVoltage(103.4375, 1, QChar('.')));
  EXPECT_EQ(display::Points[0].x, 12);
  EXPECT_EQ(display::Points[0].y, 20 + 127);
  EXPECT_EQ(display::Points[319].x, 331);
  EXPECT_EQ(display::Points[319].y, 20 + 100);
  EXPECT_EQ(display::PointCount, 320);
  EXPECT_FALSE(acquisition::Busy);
}

TEST_F(AppFixture, ScopeTickTriggersOnTheChosenEdgeOnlyWithExt) {
  Start();
  Connect();
  // Falls through 127 between 4 and 5, rises between 9 and 10.
  std::vector<std::uint8_t> codes(400, 200);
  std::fill(codes.begin() + 5, codes.begin() + 10, 100);
  driver_->readStream = FramesOf(codes);
  struct Case {
    app::SpeedButton* sync;
    app::SpeedButton* edge;
    int firstSample;
  };
  const std::vector<Case> cases = {
      {form1().b_ti, form1().b_e2, 1},
      {form1().b_te, form1().b_e2, 4},
      {form1().b_te, form1().b_e1, 9},
  };
  for (const auto& c : cases) {
    c.sync->setChecked(true);
    c.edge->setChecked(true);
    form1().Timer_sTimer();
    EXPECT_EQ(display::Points[0].y, 20 + codes[c.firstSample]);
    EXPECT_EQ(display::Points[1].y, 20 + codes[c.firstSample + 1]);
  }
}

TEST_F(AppFixture, TicksDoNothingWhenGuarded) {
  Start();
  Connect();
  display::Points[0] = {1, 2};
  form1().b_off->click();
  form1().Timer_sTimer();
  acquisition::Busy = true;
  form1().b_on->click();
  form1().Timer_sTimer();
  acquisition::Busy = false;
  connection::Connected = false;
  form1().Timer_sTimer();
  EXPECT_TRUE(driver_->calls.empty());
  EXPECT_EQ(display::Points[0].x, 1);
  EXPECT_TRUE(form1().Panel4->text().isEmpty());
}

TEST_F(AppFixture, OnlyClicksRunHandlersAndTheDownButtonRunsAgain) {
  Start();
  form1().b_s3->setChecked(true);  // a program write runs nothing
  EXPECT_EQ(d2xx::BaudRate, 0);
  EXPECT_FALSE(form1().b_s2->isChecked());
  form1().b_s3->click();
  EXPECT_EQ(d2xx::BaudRate, 54400);
  d2xx::BaudRate = 0;
  form1().b_s3->click();  // already down: stays down, runs again
  EXPECT_TRUE(form1().b_s3->isChecked());
  EXPECT_EQ(d2xx::BaudRate, 54400);

  form1().SpeedButton3->click();
  EXPECT_EQ(acquisition::VoltageMultiplier, 100);
  form1().SpeedButton1->setChecked(true);
  EXPECT_EQ(acquisition::VoltageMultiplier, 100);
}

TEST_F(AppFixture, ATimeBaseClickWhileDisconnectedIsReportedInTheFirstSecond) {
  Start();
  form1().b_s1->click();
  ASSERT_EQ(Dialogs().errors.size(), 1u);
  EXPECT_EQ(Dialogs().errors[0].caption, "Error");
  EXPECT_EQ(Dialogs().errors[0].text, "FT_SetBaudRate - Invalid Handle...");
  EXPECT_EQ(d2xx::BaudRate, 2720);
  EXPECT_EQ(display::PointCount, 320);
}

TEST_F(AppFixture, SaveImageWritesTheBackBufferAndReportsWhatFails) {
  Start();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 60));
  form1().Timer_sTimer();

  Dialogs().saveAnswers = {std::nullopt};
  form1().Savescreenshot1Click();
  ASSERT_EQ(Dialogs().saveRequests.size(), 1u);
  EXPECT_EQ(Dialogs().saveRequests[0].title, "Save Image");
  EXPECT_EQ(Dialogs().saveRequests[0].fileName, "image.bmp");
  EXPECT_FALSE(QFile::exists(work_.filePath("image.bmp")));

  QDir(work_.path()).mkdir("shots");
  const QString target = work_.filePath("shots/trace.bmp");
  Dialogs().saveAnswers = {target};
  form1().Savescreenshot1Click();
  const QImage saved(target, "bmp");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(344, 303));
  EXPECT_EQ(QColor(saved.pixel(12, 80)), QColor(Qt::yellow));
  EXPECT_EQ(QDir::currentPath(), work_.filePath("shots")) << "the folder becomes current";

  const QString nowhere = work_.filePath("missing/trace.bmp");
  Dialogs().saveAnswers = {nowhere};
  form1().Savescreenshot1Click();
  ASSERT_EQ(Dialogs().errors.size(), 1u);
  EXPECT_EQ(Dialogs().errors[0].caption, "Tarvix");
  EXPECT_TRUE(Dialogs().errors[0].text.startsWith("Cannot create file \"" + nowhere + "\". "));
}

TEST_F(AppFixture, MenuCommandsShowTheDialogsModally) {
  Start();
  form1().Setup1->trigger();
  form1().About1->trigger();
  ASSERT_EQ(Dialogs().modalDialogs.size(), 2u);
  EXPECT_EQ(Dialogs().modalDialogs[0], windows_.Form2.get());
  EXPECT_EQ(Dialogs().modalDialogs[1], static_cast<QDialog*>(windows_.AboutBox.get()));
  EXPECT_EQ(form1().Setup1->shortcut(), QKeySequence(Qt::Key_F12));
  EXPECT_EQ(form1().Savescreenshot1->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(form1().Choicedatafile1->shortcut(), QKeySequence(Qt::Key_F4));
}

}  // namespace
