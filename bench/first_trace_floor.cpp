// The floor under the time from start to the first trace: a bare Qt window
// the size of the main window, shown as the program shows its own, then the
// first full transfer at "10ms" from the paced simulated instrument, then a
// yellow area the size of the trace. Nothing of the program's own start-up
// is in it. Run it and the program under the X probe that waits for the
// first yellow trace, side by side on one machine:
//   xfirst build/bench/first_trace_floor
//   xfirst build/tarvix --simulate
// and divide. The transfer's own time goes to stderr.

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "acquisition/AdcFrames.h"
#include "device/ConnectionSupervisor.h"
#include "device/Session.h"
#include "device/SimulatedInstrument.h"

namespace {

class FloorWindow : public QWidget {
 public:
  FloorWindow() { resize(505, 363); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (transferred_) {
      painter.fillRect(QRect(12, 20, 344, 303), Qt::yellow);
      return;
    }
    // The transfer follows the first picture, as the program's first frame
    // is asked for once its window shows.
    if (!asked_) {
      asked_ = true;
      QTimer::singleShot(0, this, [this] {
        Transfer();
        transferred_ = true;
        update();
      });
    }
  }

 private:
  static void Transfer() {
    ftd2xx::SimulatorOptions options;
    options.paced = true;
    ftd2xx::InstallDriver(std::make_unique<ftd2xx::SimulatedInstrument>(options));
    device::Session session;
    acquisition::FillClockPattern(session.OutBuffer());
    QElapsedTimer transfer;
    transfer.start();
    session.OpenDeviceByDescription(ftd2xx::kInstrumentDescription);
    session.SetDeviceBitMode(device::kBitBangMask, device::kBitBangMode);
    session.SetTimeBase(device::kConfiguredBaudRate);
    session.PurgeDeviceIn();
    session.WriteDeviceBuffer(acquisition::kPatternWriteBytes);
    session.ReadDeviceBuffer(acquisition::kPinStateReadBytes);
    std::fprintf(stderr, "first transfer: %.3f s\n",
                 static_cast<double>(transfer.nsecsElapsed()) / 1e9);
    session.CloseDevice();
  }

  bool asked_ = false;
  bool transferred_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  FloorWindow window;
  window.show();
  return application.exec();
}
