#include "app/CommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

#include "device/DeviceListing.h"
#include "device/LibFtdiDriver.h"
#include "device/ReplayDriver.h"
#include "device/Session.h"

namespace app {

namespace {

CommandLineOutcome Failure(const QString& message) {
  return {std::nullopt, 2, "tarvix: " + message + "\nTry 'tarvix --help' for more information."};
}

}  // namespace

CommandLineOutcome ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Tarvix: oscilloscope and strip-chart recorder for FT2XX based USB oscilloscopes.\n"
      "Without options it drives the instrument attached through libftdi1.");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  const QCommandLineOption simulate("simulate", "Run on the simulated instrument.");
  const QCommandLineOption signal(
      "signal",
      "The simulated input (implies --simulate): SHAPE is sine, square, triangle or dc; "
      "default sine:50:1.0.",
      "SHAPE[:FREQ_HZ[:PEAK_VOLTS]]");
  const QCommandLineOption replay(
      "replay",
      QStringLiteral("Play back a capture of raw pin-state bytes. The capture is held in memory "
                     "whole: at most %1 MiB, taking as much memory.")
          .arg(ftd2xx::kMaxReplayBytes / (1024 * 1024)),
      "FILE");
  const QCommandLineOption listDevices(
      "list-devices",
      "List the attached FTDI devices (vid:pid, bus and device, description, serial number, "
      "whether you may open them) and exit. Needs no display.");
  parser.addOptions({help, version, simulate, signal, replay, listDevices});

  if (!parser.parse(arguments)) return Failure(parser.errorText());
  if (!parser.positionalArguments().isEmpty()) {
    return Failure("Unexpected argument: " + parser.positionalArguments().first());
  }
  if (parser.isSet(help)) {
    // The parser names the program after the application object, which does
    // not exist yet when the command line is read: give the usage line ourselves.
    const QString text = parser.helpText();
    return {std::nullopt, 0, "Usage: tarvix [options]" + text.mid(text.indexOf('\n'))};
  }
  if (parser.isSet(version)) return {std::nullopt, 0, "tarvix " TARVIX_VERSION};

  LaunchPlan plan;
  plan.listDevices = parser.isSet(listDevices);
  const bool simulated = parser.isSet(simulate) || parser.isSet(signal);
  if (parser.isSet(replay) && simulated) {
    return Failure("--replay cannot be combined with --simulate or --signal.");
  }
  if (parser.values(signal).size() > 1 || parser.values(replay).size() > 1) {
    return Failure("--signal and --replay may be given once.");
  }
  if (simulated) {
    plan.source = InstrumentSource::kSimulator;
    if (parser.isSet(signal)) {
      std::string error;
      auto options = ftd2xx::ParseSignal(parser.value(signal).toStdString(), error);
      if (!options) return Failure("Invalid --signal: " + QString::fromStdString(error));
      plan.signal = *options;
    }
  } else if (parser.isSet(replay)) {
    plan.source = InstrumentSource::kReplay;
    plan.replayPath = parser.value(replay);
    if (plan.replayPath.isEmpty()) return Failure("--replay needs a file name.");
  }
  return {plan, 0, {}};
}

std::optional<QString> InstallInstrument(const LaunchPlan& plan) {
  switch (plan.source) {
    case InstrumentSource::kHardware:
      ftd2xx::InstallDriver(ftd2xx::MakeLibFtdiDriver());
      break;
    case InstrumentSource::kSimulator: {
      ftd2xx::SimulatorOptions options;
      options.signal = plan.signal;
      ftd2xx::InstallDriver(ftd2xx::MakeSimulatedInstrument(options));
      break;
    }
    case InstrumentSource::kReplay: {
      std::string error;
      auto driver = ftd2xx::ReplayDriver::Open(plan.replayPath.toStdString(), error);
      if (!driver) return QString::fromStdString(error);
      ftd2xx::InstallDriver(std::move(driver));
      break;
    }
  }
  return std::nullopt;
}

int ListDevices() {
  std::vector<ftd2xx::DeviceInfo> devices;
  const FT_STATUS status = ftd2xx::ListDeviceInfo(devices);
  if (status != FT_OK) {
    std::fprintf(stderr, "tarvix: %s\n",
                 device::DeviceErrorMessage("Cannot list the USB devices", status).c_str());
    return 1;
  }
  std::fputs(device::DeviceListingText(devices).c_str(), stdout);
  return 0;
}

}  // namespace app
