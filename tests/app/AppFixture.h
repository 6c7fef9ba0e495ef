#pragma once
// The whole program's windows, created as start-up creates them, in a
// temporary working directory with the grid picture and an empty settings
// store, over the fake driver. The acquisition thread is real; tests wait for
// its answers with bounded waits, and the window's timers never fire.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "support/FakeDriver.h"
#include "support/Frames.h"
#include "support/RecordingDialogs.h"

namespace test_support {

// Hands the queued calls of the window's thread (the acquisition thread's
// answers, put-off error boxes) to their receivers until `done` holds, for at
// most five seconds. Timers are not run.
template <typename Condition>
bool WaitUntil(Condition done) {
  const QDeadlineTimer deadline(std::chrono::seconds(5));
  for (;;) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(work_.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work_.filePath("config"));
    driver_ = &InstallFakeDriver();
  }

  void TearDown() override {
    windows_ = {};
    QDir::setCurrent(previousDir_);
    ftd2xx::InstallDriver(nullptr);
  }

  void CopyGrid() {
    const QString source = QStringLiteral(TARVIX_SOURCE_DIR "/assets/grid.bmp");
    QFile::remove(work_.filePath("grid.bmp"));
    ASSERT_TRUE(QFile::copy(source, work_.filePath("grid.bmp"))) << source.toStdString();
  }

  // Start-up with the grid picture in place.
  void Start() {
    CopyGrid();
    CreateWindows();
  }

  // The windows as start-up creates them, except that each next scope frame
  // waits for the test: tests change the driver's script between frames.
  void CreateWindows(const QLocale& locale = QLocale::c()) {
    windows_ = app::CreateWindows(dialogs_, errors_, locale);
    windows_.mainWindow->SetTransfersOverlapDrawing(false);
  }

  app::MainWindow& window() { return *windows_.mainWindow; }

  // Connects through the supervisor's tick, as when the window is first
  // shown, lets the first scope frame that the connection asks for be
  // answered, and forgets the calls it made.
  void Connect() {
    window().SupervisorTick();
    ASSERT_TRUE(WaitUntil([this] { return window().InstrumentConnected(); }));
    AwaitFrame();
    driver_->calls.clear();
  }

  // Waits for the frame in flight to be answered and handled.
  void AwaitFrame() {
    ASSERT_TRUE(WaitUntil([this] { return !window().FrameInFlight(); }));
  }

  // One scope tick and the frame it asked for, once a frame that something
  // else asked for (a click, a connection) has been answered.
  void ScopeTick() {
    AwaitFrame();
    window().ScopeTick();
    ASSERT_TRUE(window().FrameInFlight()) << "the tick asked for a frame";
    AwaitFrame();
  }

  // The error boxes shown so far, with those put off until now.
  const std::vector<RecordingDialogs::Box>& Boxes() {
    ShowPendingErrorBoxes();
    return dialogs_.errors;
  }

  const acquisition::TracePoints& Trace() { return window().traceView().Trace(); }

  // A control of the main window, by the name it carries.
  template <typename T = app::SpeedButton>
  T* Control(const char* name) {
    T* control = window().findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  QTemporaryDir work_;
  QString previousDir_;
  FakeDriver* driver_ = nullptr;
  RecordingDialogs dialogs_;
  ui::ErrorReporter errors_{dialogs_, "Tarvix"};
  app::Windows windows_;
};

}  // namespace test_support
