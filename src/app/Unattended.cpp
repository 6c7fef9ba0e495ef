#include "app/Unattended.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <memory>
#include <string>
#include <vector>

#include "app/StatusOutput.h"
#include "app/TerminationSignals.h"
#include "app/UnattendedCapture.h"
#include "app/UnattendedExport.h"
#include "app/UnattendedMeasure.h"
#include "app/UnattendedRecorder.h"
#include "app/UnattendedSpectrum.h"
#include "device/Ftd2xx.h"
#include "publish/Publisher.h"
#include "ui/ErrorBox.h"
#include "ui/StoredSettings.h"

namespace app {

namespace {

// The Device ID and zero adjustment the run uses. What is wrong with the
// stored ones is said on stderr, naming the value concerned; each value is
// used as far as it could be read. The simulated instrument and a capture
// answer to the description the chip leaves the factory with, so they run
// whatever the stored Device ID is.
InstrumentSettings LoadInstrumentSettings(StatusOutput& output, InstrumentSource source) {
  ui::Settings settings;
  for (const QString& problem : ui::ReadInstrumentSettings(settings)) {
    output.Notice(ui::ErrorBoxText(problem));
  }
  return {source == InstrumentSource::kHardware ? settings.deviceId.toStdString()
                                                : std::string(ftd2xx::kInstrumentDescription),
          ui::ZeroAdjustFromText(settings.zeroText)};
}

}  // namespace

int RunUnattended(const LaunchPlan& plan, int argc, char** argv) {
  // A picture of the trace is drawn with the window's fonts, on the
  // offscreen platform, so that no display is needed.
  std::vector<char*> arguments(argv, argv + argc);
  char platformOption[] = "-platform";
  char offscreen[] = "offscreen";
  if (plan.exportTrace && plan.exportTrace->png) {
    arguments.push_back(platformOption);
    arguments.push_back(offscreen);
  }
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  const std::unique_ptr<QCoreApplication> application =
      plan.exportTrace && plan.exportTrace->png
          ? std::make_unique<QGuiApplication>(count, arguments.data())
          : std::make_unique<QCoreApplication>(count, arguments.data());
  StatusOutput output = StatusOutput::ForStandardStreams();
  TerminationSignals termination;
  if (!termination.Error().isEmpty()) {
    output.Notice(termination.Error());
    return 1;
  }
  const InstrumentSettings settings = LoadInstrumentSettings(output, plan.source);

  std::unique_ptr<UnattendedRun> run;
  if (plan.record) {
    run = std::make_unique<UnattendedRecorder>(*plan.record, plan.baudRate, settings,
                                               QLocale::system(), output);
  } else if (plan.capture) {
    run = std::make_unique<UnattendedCapture>(*plan.capture, plan.baudRate, settings, output);
  } else if (plan.measure) {
    run = std::make_unique<UnattendedMeasure>(*plan.measure, plan.baudRate, settings, output,
                                              plan.trigger);
  } else if (plan.exportTrace) {
    run = std::make_unique<UnattendedExport>(*plan.exportTrace, plan.trigger, plan.baudRate,
                                             settings, output);
  } else {
    run = std::make_unique<UnattendedSpectrum>(*plan.spectrum, plan.baudRate, settings, output);
  }
  if (plan.publish) {
    if (!plan.publish->passwordWarning.empty()) {
      output.Notice(QString::fromStdString(plan.publish->passwordWarning));
    }
    publish::PublisherOptions options;
    options.address = plan.publish->address;
    options.password = plan.publish->password;
    run->PublishTo(std::make_unique<publish::Publisher>(std::move(options)));
  }
  QObject::connect(&termination, &TerminationSignals::received, run.get(),
                   [&run] { run->Finish(0); });
  QObject::connect(run.get(), &UnattendedRun::finished, application.get(),
                   [](int status) { QCoreApplication::exit(status); });
  // Started from the loop, so that a run that ends at once still ends it.
  QMetaObject::invokeMethod(
      run.get(), [&run] { run->Start(); }, Qt::QueuedConnection);
  return QCoreApplication::exec();
}

}  // namespace app
