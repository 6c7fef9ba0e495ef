#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <vector>

#include "app/AppFixture.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"
#include "support/DataFileLines.h"
#include "support/Descriptors.h"
#include "support/Gate.h"

namespace {

using test_support::AppFixture;
using test_support::DescriptorOf;
using test_support::FramesOf;
using test_support::WaitUntil;

class RecorderWiring : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Start();
    Connect();
  }
  // One recorder tick whose samples 2 to 5 are `four`, and its frame.
  void Tick(const std::vector<std::uint8_t>& four) {
    std::vector<std::uint8_t> codes = {0, 0};
    codes.insert(codes.end(), four.begin(), four.end());
    AwaitFrame();  // a scope frame still on its way when the recording began
    driver_->readStream = FramesOf(codes);
    window().RecorderTick();
    AwaitFrame();
  }
  QStringList Lines(const QString& name = "data.txt") {
    return test_support::DataFileLines(work_.filePath(name));
  }
  bool Recording() { return window().dataRecorder().Recording(); }
};

TEST_F(RecorderWiring, ARecorderButtonStartsTheStripChartAndTheDataFile) {
  Control("recorder5s")->click();
  EXPECT_TRUE(Control("recorder5s")->isChecked());
  EXPECT_FALSE(Control("timeBase10ms")->isChecked());
  EXPECT_TRUE(Control<QTimer>("recorderTimer")->isActive());
  EXPECT_EQ(Control<QTimer>("recorderTimer")->interval(), 5000);
  EXPECT_FALSE(window().InScopeMode());
  EXPECT_TRUE(Recording());
  EXPECT_EQ(Trace().PointCount, 0);
  const QStringList header = Lines();
  ASSERT_EQ(header.size(), 6);
  EXPECT_TRUE(header[0].startsWith("DATE: "));
  EXPECT_EQ(header.mid(1),
            (QStringList{"TIME STEP: 1 = 5 s", "VOLTAGE STEP: 1 = 0.01 V", "", "N    VALUE", ""}));

  Tick({130, 131, 129, 130});
  EXPECT_EQ(Lines().mid(6), QStringList{"1 -3"}) << "the row is on disk at once";
  Tick({0, 0, 0, 3});
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 -3", "2 127"}));
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->text(), "1.238")
      << "the readout gets the exact mean 0.75";
  EXPECT_EQ(Trace().PointCount, 2);
  EXPECT_EQ(Trace().Points[0].x, 11);
  EXPECT_EQ(Trace().Points[0].y, 20 + 130);
  EXPECT_EQ(Trace().Points[1].y, 20);
  EXPECT_EQ(QColor(window().traceView().BackBuffer().pixel(262, 8)).red(), 255)
      << "the label shows while recording";
}

TEST_F(RecorderWiring, PowerOffSkipsRowsWithoutGapsAndTheDownButtonRestarts) {
  Control("recorder1s")->click();
  Tick({127, 127, 127, 127});
  Control("powerOff")->click();
  window().RecorderTick();
  window().RecorderTick();
  EXPECT_FALSE(window().FrameInFlight());
  Control("powerOn")->click();
  Tick({117, 117, 117, 117});
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 0", "2 10"}));

  Control("recorder1s")->click();  // the button that is down: a new recording
  EXPECT_EQ(Lines().size(), 6);
  Tick({127, 127, 127, 127});
  EXPECT_EQ(Lines().mid(6), QStringList{"1 0"});
}

// Each row is numbered by the interval whose tick asked for it. A tick that
// finds the last frame still in flight (a stalled chip) has no row and its
// number stays unused, so N x the interval is the time since the start; a
// frame dropped by OFF gives its number back, so OFF leaves no gap.
TEST_F(RecorderWiring, RowsAreNumberedByTheIntervalTheyWereAskedIn) {
  Control("recorder1s")->click();
  test_support::Gate gate;
  gate.Open();
  driver_->beforeCall = [&gate](const std::string& operation) {
    if (operation == "Read") gate.Hold();
  };
  gate.Arm();
  driver_->readStream = FramesOf({0, 0, 127, 127, 127, 127});
  window().RecorderTick();
  ASSERT_TRUE(gate.WaitUntilHeld());
  window().RecorderTick();  // the chip is still busy with the first interval's frame
  EXPECT_TRUE(window().FrameInFlight());
  gate.Open();
  AwaitFrame();
  Tick({117, 117, 117, 117});
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 0", "3 10"}));

  gate.Arm();
  driver_->readStream = FramesOf({0, 0, 100, 100, 100, 100});
  window().RecorderTick();
  ASSERT_TRUE(gate.WaitUntilHeld());
  Control("powerOff")->click();
  gate.Open();
  AwaitFrame();
  Control("powerOn")->click();
  Tick({107, 107, 107, 107});
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 0", "3 10", "4 20"}));
  driver_->beforeCall = nullptr;
}

TEST_F(RecorderWiring, ATimeBaseButtonEndsTheRecording) {
  Control("recorder50s")->click();
  Tick({127, 127, 127, 127});
  // Scope mode asks for its first frame at once.
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 127));
  Control("timeBase3ms")->click();
  EXPECT_FALSE(Recording());
  EXPECT_TRUE(window().InScopeMode());
  EXPECT_FALSE(Control<QTimer>("recorderTimer")->isActive());
  EXPECT_EQ(Trace().PointCount, 320);
  EXPECT_EQ(Lines().mid(6), QStringList{"1 0"});

  ScopeTick();
  EXPECT_EQ(driver_->calls.back(), "Read(18133)") << "50 ms at 3 ms/div";
  EXPECT_NE(QColor(window().traceView().BackBuffer().pixel(262, 8)).red(), 255)
      << "the label is gone";
}

TEST_F(RecorderWiring, ClosingTheWindowClosesTheDataFile) {
  Control("recorder1s")->click();
  Tick({120, 120, 120, 120});
  Control<QAction>("exitAction")->trigger();
  EXPECT_FALSE(Recording());
  EXPECT_EQ(Lines().mid(6), QStringList{"1 7"});
}

TEST_F(RecorderWiring, TheChosenDataFileIsUsedByTheNextRecording) {
  QDir(work_.path()).mkdir("logs");
  dialogs_.saveAnswers = {std::nullopt, work_.filePath("logs/run1.txt")};
  Control<QAction>("chooseDataFileAction")->trigger();  // cancelled: the name stays
  Control<QAction>("chooseDataFileAction")->trigger();
  ASSERT_EQ(dialogs_.saveRequests.size(), 2u);
  EXPECT_EQ(dialogs_.saveRequests[1].fileName, "data.txt") << "proposed again";
  EXPECT_EQ(dialogs_.saveRequests[0].title, "Data File");
  EXPECT_EQ(dialogs_.saveRequests[0].pattern, "*.txt");
  EXPECT_EQ(QDir::currentPath(), work_.filePath("logs"));
  Control("recorder1s")->click();
  Tick({127, 127, 127, 127});
  EXPECT_EQ(Lines("logs/run1.txt").size(), 7);
  EXPECT_FALSE(QFile::exists(work_.filePath("data.txt")));
}

TEST_F(RecorderWiring, AFileThatCannotBeCreatedIsReportedOnceAndTheChartGoesOn) {
  QDir(work_.path()).mkdir("missing");
  dialogs_.saveAnswers = {work_.filePath("missing/data.txt")};
  Control<QAction>("chooseDataFileAction")->trigger();
  QDir(work_.path()).rmdir("missing");
  Control("recorder1s")->click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Tarvix");
  EXPECT_EQ(Boxes()[0].text, "Invalid filename.");
  EXPECT_FALSE(Recording());
  EXPECT_TRUE(Control<QTimer>("recorderTimer")->isActive());

  Tick({127, 127, 127, 127});
  Tick({100, 100, 100, 100});
  EXPECT_EQ(Boxes().size(), 1u) << "no further boxes";
  EXPECT_EQ(Trace().PointCount, 2) << "the strip chart still grows";
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->text(), "0.265");
}

// A row that cannot be written is reported after its tick; while the box is
// still open the later ticks go on writing their rows, and the failed row's
// number stays unused, so the gap shows where a row is missing.
TEST_F(RecorderWiring, RowsGoOnWhileARowErrorBoxIsOpen) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Control("recorder1s")->click();
  Tick({127, 127, 127, 127});
  const int fd = DescriptorOf(work_.filePath("data.txt"));
  ASSERT_GE(fd, 0);
  const int file = ::dup(fd);
  ASSERT_GE(::dup2(full, fd), 0);  // the disk is full from here on

  int rowsWhileOpen = 0;
  dialogs_.onError = [&](const test_support::RecordingDialogs::Box&) {
    ASSERT_GE(::dup2(file, fd), 0);  // the file takes data again
    for (const std::uint8_t v : std::vector<std::uint8_t>{120, 110, 100}) {
      Tick({v, v, v, v});
      ++rowsWhileOpen;
    }
  };
  Tick({125, 125, 125, 125});  // its row fails
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "I/O error 112.");
  EXPECT_EQ(rowsWhileOpen, 3);
  EXPECT_EQ(Lines().mid(6), (QStringList{"1 0", "3 7", "4 17", "5 27"}));
  ::close(file);
  ::close(full);
}

}  // namespace
