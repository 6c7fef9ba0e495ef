#include "app/CommandLine.h"

#include <QCommandLineParser>

#include "device/LibFtdiDriver.h"
#include "device/ReplayDriver.h"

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
  const QCommandLineOption replay("replay", "Play back a capture of raw pin-state bytes.", "FILE");
  parser.addOptions({help, version, simulate, signal, replay});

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

}  // namespace app
