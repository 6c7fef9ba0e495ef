#pragma once
// The whole program's windows, created as start-up creates them, in a
// temporary working directory with the grid picture and an empty settings
// store, over the fake driver.

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "acquisition/InstrumentState.h"
#include "app/Startup.h"
#include "device/ConnectionSupervisor.h"
#include "device/D2XXUnit.h"
#include "display/TracePoints.h"
#include "recorder/Recorder.h"
#include "support/FakeDriver.h"
#include "support/RecordingDialogs.h"

namespace test_support {

// A read stream from its first byte on whose frames decode to `codes`.
inline std::vector<std::uint8_t> FramesOf(const std::vector<std::uint8_t>& codes) {
  std::vector<std::uint8_t> stream;
  for (std::uint8_t code : codes) {
    stream.push_back(0x20);  // marker
    for (int bit = 0; bit < 16; ++bit) {
      const bool one = bit >= 4 && bit < 12 && ((code >> (11 - bit)) & 1);
      stream.push_back(one ? 0x0C : 0x04);  // clock high, with the data bit
      stream.push_back(0x00);               // clock low
    }
  }
  stream.push_back(0x20);
  return stream;
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(work_.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work_.filePath("config"));
    Dialogs().Clear();
    driver_ = &InstallFakeDriver();
    app::RouteDeviceErrorsToErrorBox();
    ResetInstrumentState();
  }

  void TearDown() override {
    recorder::Recording = false;
    windows_ = {};
    QDir::setCurrent(previousDir_);
    ftd2xx::InstallDriver(nullptr);
    d2xx::SetErrorBoxHook(nullptr);
  }

  static void ResetInstrumentState() {
    connection::Connected = false;
    acquisition::Busy = false;
    acquisition::VoltageMultiplier = 0;
    acquisition::ZeroAdjust = 0;
    d2xx::DeviceHandle = nullptr;
    d2xx::DeviceCount = 0;
    d2xx::BaudRate = 0;
    d2xx::ErrorReportEnabled = true;
    display::PointCount = 0;
    std::fill(std::begin(d2xx::OutBuffer), std::end(d2xx::OutBuffer), 0);
  }

  void CopyGrid() {
    const QString source = QStringLiteral(TARVIX_SOURCE_DIR "/assets/grid.bmp");
    ASSERT_TRUE(QFile::copy(source, work_.filePath("grid.bmp"))) << source.toStdString();
  }

  // Start-up with the grid picture in place.
  void Start() {
    CopyGrid();
    windows_ = app::CreateWindows();
  }

  app::TForm1& form1() { return *windows_.Form1; }

  // Connects through the supervisor's tick, as a second after start.
  void Connect() {
    form1().Timer2Timer();
    ASSERT_TRUE(connection::Connected);
    driver_->calls.clear();
  }

  QTemporaryDir work_;
  QString previousDir_;
  FakeDriver* driver_ = nullptr;
  app::Windows windows_;
};

}  // namespace test_support
