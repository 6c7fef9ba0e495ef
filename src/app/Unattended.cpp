#include "app/Unattended.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <memory>
#include <vector>

#include "app/StatusOutput.h"
#include "app/TerminationSignals.h"
#include "app/UnattendedCapture.h"
#include "app/UnattendedExport.h"
#include "app/UnattendedMeasure.h"
#include "app/UnattendedRecorder.h"
#include "app/UnattendedSpectrum.h"
#include "publish/Publisher.h"
#include "ui/ErrorBox.h"
#include "ui/StoredSettings.h"

namespace app {

namespace {

// The Device ID and zero adjustment as the window's start-up loads them: a
// faulty stored value is reported, the values before it are used and the
// zero adjustment stays 0.
InstrumentSettings LoadInstrumentSettings(StatusOutput& output) {
  ui::Settings settings;
  bool complete = true;
  try {
    ui::ReadStoredSettings(settings);
  } catch (const ui::AppError& error) {
    output.Notice(ui::ErrorBoxText(QString::fromStdString(error.what())));
    complete = false;
  }
  return {settings.deviceId.toStdString(),
          complete ? ui::ZeroAdjustFromText(settings.zeroText) : 0};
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
  const InstrumentSettings settings = LoadInstrumentSettings(output);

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
