#include <QFile>
#include <QImage>
#include <QTextStream>
#include <vector>

#include "app/AppFixture.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"

namespace {

using test_support::AppFixture;
using test_support::Dialogs;
using test_support::FramesOf;

class RecorderWiring : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Start();
    Connect();
  }
  // One recorder tick whose samples 2 to 5 are `four`.
  void Tick(const std::vector<std::uint8_t>& four) {
    std::vector<std::uint8_t> codes = {0, 0};
    codes.insert(codes.end(), four.begin(), four.end());
    driver_->readStream = FramesOf(codes);
    form1().timer_rTimer();
  }
  QStringList Lines(const QString& name = "data.txt") {
    QFile file(work_.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromLocal8Bit(file.readAll());
    EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n"));
    QStringList lines = text.split("\r\n");
    lines.removeLast();
    return lines;
  }
};

TEST_F(RecorderWiring, ARecorderButtonStartsTheStripChartAndTheDataFile) {
  form1().SpeedButton7->click();  // 5s
  EXPECT_TRUE(form1().SpeedButton7->isChecked());
  EXPECT_FALSE(form1().b_s2->isChecked());
  EXPECT_TRUE(form1().timer_r->isActive());
  EXPECT_EQ(form1().timer_r->interval(), 5000);
  EXPECT_FALSE(form1().Timer_s->isActive());
  EXPECT_TRUE(recorder::Recording);
  EXPECT_EQ(display::PointCount, 0);
  const QStringList header = Lines();
  ASSERT_EQ(header.size(), 6);
  EXPECT_TRUE(header[0].startsWith("DATE: "));
  EXPECT_EQ(header.mid(1),
            (QStringList{"TIME STEP: 1 = 5 s", "VOLTAGE STEP: 1 = 0.01 V", "", "N    VALUE", ""}));

  Tick({130, 131, 129, 130});
  EXPECT_EQ(Lines().mid(6), QStringList{"1 -3"}) << "the row is on disk at once";
  Tick({0, 0, 0, 3});
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 -3", "2 127"}));
  EXPECT_EQ(form1().Panel4->text(), "1.238") << "the readout gets the exact mean 0.75";
  EXPECT_EQ(display::PointCount, 2);
  EXPECT_EQ(display::Points[0].x, 11);
  EXPECT_EQ(display::Points[0].y, 20 + 130);
  EXPECT_EQ(display::Points[1].y, 20);
  EXPECT_EQ(QColor(display::BackBuffer().pixel(262, 8)).red(), 255)
      << "the label shows while recording";
  EXPECT_FALSE(acquisition::Busy);
}

TEST_F(RecorderWiring, PowerOffSkipsRowsWithoutGapsAndTheDownButtonRestarts) {
  form1().SpeedButton11->click();
  Tick({127, 127, 127, 127});
  form1().b_off->click();
  Tick({100, 100, 100, 100});
  Tick({100, 100, 100, 100});
  form1().b_on->click();
  Tick({117, 117, 117, 117});
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 0", "2 10"}));

  form1().SpeedButton11->click();  // the button that is down: a new recording
  EXPECT_EQ(Lines().size(), 6);
  Tick({127, 127, 127, 127});
  EXPECT_EQ(Lines().mid(6), QStringList{"1 0"});
}

TEST_F(RecorderWiring, ATimeBaseButtonEndsTheRecording) {
  form1().SpeedButton6->click();
  Tick({127, 127, 127, 127});
  form1().b_s4->click();
  EXPECT_FALSE(recorder::Recording);
  EXPECT_TRUE(form1().Timer_s->isActive());
  EXPECT_FALSE(form1().timer_r->isActive());
  EXPECT_EQ(display::PointCount, 320);
  EXPECT_EQ(d2xx::BaudRate, 90666);
  EXPECT_EQ(Lines().mid(6), QStringList{"1 0"});

  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 127));
  form1().Timer_sTimer();
  EXPECT_NE(QColor(display::BackBuffer().pixel(262, 8)).red(), 255) << "the label is gone";
}

TEST_F(RecorderWiring, ClosingTheWindowClosesTheDataFile) {
  form1().SpeedButton11->click();
  Tick({120, 120, 120, 120});
  form1().Exit1->trigger();
  EXPECT_FALSE(recorder::Recording);
  EXPECT_EQ(Lines().mid(6), QStringList{"1 7"});
}

TEST_F(RecorderWiring, TheChosenDataFileIsUsedByTheNextRecording) {
  QDir(work_.path()).mkdir("logs");
  Dialogs().saveAnswers = {std::nullopt, work_.filePath("logs/run1.txt")};
  form1().Choicedatafile1Click();  // cancelled: the name stays
  EXPECT_EQ(form1().SaveDialog2.fileName, "data.txt");
  form1().Choicedatafile1Click();
  ASSERT_EQ(Dialogs().saveRequests.size(), 2u);
  EXPECT_EQ(Dialogs().saveRequests[0].title, "Data File");
  EXPECT_EQ(Dialogs().saveRequests[0].pattern, "*.txt");
  EXPECT_EQ(QDir::currentPath(), work_.filePath("logs"));
  form1().SpeedButton11->click();
  Tick({127, 127, 127, 127});
  EXPECT_EQ(Lines("logs/run1.txt").size(), 7);
  EXPECT_FALSE(QFile::exists(work_.filePath("data.txt")));
}

TEST_F(RecorderWiring, AFileThatCannotBeCreatedIsReportedOnceAndTheChartGoesOn) {
  form1().SaveDialog2.fileName = work_.filePath("missing/data.txt");
  form1().SpeedButton11->click();
  ASSERT_EQ(Dialogs().errors.size(), 1u);
  EXPECT_EQ(Dialogs().errors[0].caption, "Tarvix");
  EXPECT_EQ(Dialogs().errors[0].text, "Invalid filename.");
  EXPECT_FALSE(recorder::Recording);
  EXPECT_TRUE(form1().timer_r->isActive());

  Tick({127, 127, 127, 127});
  Tick({100, 100, 100, 100});
  EXPECT_EQ(Dialogs().errors.size(), 1u) << "no further boxes";
  EXPECT_FALSE(acquisition::Busy);
  EXPECT_EQ(display::PointCount, 2) << "the strip chart still grows";
  EXPECT_EQ(form1().Panel4->text(), "0.265");
}

}  // namespace
