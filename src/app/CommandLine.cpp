/*
 * Turns a run's arguments into a LaunchPlan, or into an exit code and a text when the program is
 * not to start, and then installs the instrument the plan names. ParseCommandLine strips Qt's
 * options, parses the rest, settles the source, and passes one plan to the unattended reader and
 * then the viewer's reader, whose checks look at what the first one stored. The readers return a
 * finished message for the first bad option and nullopt otherwise. InstallInstrument comes after
 * parsing and can replace the plan's baud rate with a capture's, so IgnoredTimeBaseNote has
 * something to compare only after it.
 */
#include "app/CommandLine.h"

#include <sys/stat.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <limits>

#include "acquisition/AdcFrames.h"
#include "acquisition/ScopeMode.h"
#include "device/CaptureFile.h"
#include "device/DeviceListing.h"
#include "device/LibFtdiDriver.h"
#include "device/ReplayDriver.h"
#include "device/Session.h"
#include "display/VoltageReadout.h"
#include "publish/PasswordFile.h"
#include "publish/Publisher.h"
#include "recorder/RecorderIntervals.h"

namespace app {

namespace {

// Builds the outcome for bad usage: no plan, exit code 2, and the message between the program's
// name and the hint at --help. The option readers borrow just the message, which ParseCommandLine
// then returns as it is, so the prefix is not added twice.
CommandLineOutcome Failure(const QString& message) {
  return {std::nullopt, 2, "tarvix: " + message + "\nTry 'tarvix --help' for more information."};
}

// The first unknown option as it was typed, its dashes included and its
// value left out: "-stlye" for "-stlye", "--bogus" for "--bogus=1".
std::optional<QString> AsTyped(const QStringList& arguments, const QStringList& unknown) {
  // The parser reports unknown names without their dashes, so the arguments are searched again for
  // the first one. "--bogus=1" is cut to "--bogus" and then to "bogus", which matches the reported
  // name, and "--bogus" is returned.
  if (unknown.isEmpty()) return std::nullopt;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // What follows "--" is positional, so a match there would not be the option the parser
    // complained about.
    if (argument == "--") break;
    if (!argument.startsWith('-')) continue;
    const QString written = argument.section('=', 0, 0);
    const QString bare = written.mid(written.startsWith("--") ? 2 : 1);
    if (bare == unknown.first()) return written;
  }
  // The caller then falls back on the parser's own error text.
  return std::nullopt;
}

// "a, b or c".
QString OneOf(const QStringList& choices) {
  // An empty list gives an empty text and a single choice stands alone; both would go wrong in the
  // line below, which needs a last element and something before it. "1", "10", "100" becomes "1,
  // 10 or 100".
  if (choices.size() < 2) return choices.join("");
  return choices.mid(0, choices.size() - 1).join(", ") + " or " + choices.back();
}

// The length is passed along because a string_view need not end in a zero byte.
QString Caption(std::string_view caption) {
  return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
}

// The value of an entry of `table` by its caption.
template <typename Table, typename Value>
std::optional<std::int32_t> ByCaption(const Table& table, const QString& caption, Value valueOf) {
  // The comparison is exact, upper and lower case included. `valueOf` is a function that picks the
  // number out of the entry, since the tables name that field differently: baudRate for time
  // bases, milliseconds for recorder intervals.
  for (const auto& entry : table) {
    if (caption == Caption(entry.caption)) return valueOf(entry);
  }
  return std::nullopt;
}

// Lists the captions in table order. Help texts and error messages use it on the same tables that
// ByCaption searches, so the choices offered stay those accepted when a table changes.
template <typename Table>
QStringList Captions(const Table& table) {
  QStringList captions;
  for (const auto& entry : table) captions << Caption(entry.caption);
  return captions;
}

// A whole number from `low` to `high`, nothing else.
std::optional<std::int64_t> WholeNumber(const QString& text, std::int64_t low, std::int64_t high) {
  // Eighteen digits stay below 2^63, so the conversion cannot overflow and needs no check of its
  // own. A sign, a decimal point or an empty text fails the pattern.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const std::int64_t value = text.toLongLong();
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Whether both paths name one existing file (also through links).
bool SameFile(const QString& a, const QString& b) {
  // Device and inode number together identify a file, and stat follows links, so two different
  // spellings of one file compare equal. If either path cannot be examined, for instance because
  // the output does not exist yet, the answer is false and a new file name passes the callers'
  // checks.
  struct stat first {};
  struct stat second {};
  return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A duration: a whole number with the unit s, m, h or d (seconds when none),
// in seconds; at most 2^31 - 1 seconds.
std::optional<std::int64_t> DurationSeconds(const QString& text) {
  // Twelve digits times 86400 stays below 10^17, so the product fits 64 bits before the range is
  // checked.
  static const QRegularExpression form(QStringLiteral("^([0-9]{1,12})([smhd]?)$"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QString unit = match.captured(2);
  // "2h" gives 2 * 3600 = 7200. The last case covers both "s" and a missing unit.
  const std::int64_t scale = unit == "m" ? 60 : unit == "h" ? 3600 : unit == "d" ? 86400 : 1;
  const std::int64_t seconds = match.captured(1).toLongLong() * scale;
  // "24855d" is 2147472000 seconds and passes, "24856d" is 2147558400 and does not. Zero is
  // refused as well.
  if (seconds < 1 || seconds > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return seconds;
}

// The recording viewer's options: --open, and --plot with its picture.
struct ViewerOptions {
  QCommandLineOption open{
      "open",
      "Open the data file FILE in the recording viewer, without the instrument's window (may be "
      "given more than once; a data file named without an option opens too).",
      "FILE"};
  QCommandLineOption plot{
      "plot",
      "Draw the data file FILE as the recording viewer shows it, with a caption, into --output. "
      "Needs no display.",
      "FILE"};
  QCommandLineOption output{"output", "With --plot: the picture to write, PICTURE.png or .svg.",
                            "PICTURE"};
  QCommandLineOption size{"size", "With --plot: the picture's size in pixels; default 1200x600.",
                          "WxH"};

  // An option left out here is unknown to the parser. Of these four, ParseCommandLine adds plot,
  // output and size by hand to its list of options that may be given once; --open stays out of it
  // because it may be repeated.
  QList<QCommandLineOption> All() const { return {open, plot, output, size}; }
  // Reads the options and the data files named into `plan`; returns the
  // message of the first bad one.
  std::optional<QString> Read(const QCommandLineParser& parser, LaunchPlan& plan) const;
};

// Needs a plan whose source, device listing and unattended run are already filled in, because the
// conflicts are found by looking at the plan and not at the parser. `plan.plot` is set last, after
// its checks have passed.
std::optional<QString> ViewerOptions::Read(const QCommandLineParser& parser,
                                           LaunchPlan& plan) const {
  const auto failure = [](const QString& message) { return Failure(message).message; };
  for (const QString& named : parser.positionalArguments()) {
    // Stray words and misplaced values end up among the positional arguments, so they are checked
    // strictly here. Files given with --open skip both checks, apart from the one for an empty
    // name below.
    if (!QFileInfo(named).isFile()) {
      return failure("Unexpected argument: " + named + " (no such file)");
    }
    if (!LooksLikeDataFile(named)) {
      return failure("Unexpected argument: " + named +
                     " (not a Tarvix data file; --open FILE shows any file as one)");
    }
  }
  // Files given with --open come first and bare names after them, in whatever order they were
  // typed.
  plan.openPaths = parser.values(open) + parser.positionalArguments();
  for (const QString& path : plan.openPaths) {
    if (path.isEmpty()) return failure("--open needs a file name.");
  }
  // On their own these two would have no effect, so they are refused instead of being passed over
  // in silence.
  for (const QCommandLineOption* option : {&output, &size}) {
    if (parser.isSet(*option) && !parser.isSet(plot)) {
      return failure("--" + option->names().first() + " needs --plot.");
    }
  }
  const bool viewing = !plan.openPaths.isEmpty();
  const bool plotting = parser.isSet(plot);
  // Neither viewer job was asked for, so the remaining checks must not run: they would refuse
  // ordinary runs with --record or --simulate.
  if (!viewing && !plotting) return std::nullopt;
  const QString what = plotting ? "--plot" : "--open";
  if (viewing && plotting) return failure("--plot cannot be combined with --open or data files.");
  if (plan.Unattended() || plan.listDevices) {
    return failure(what +
                   " cannot be combined with --record, --capture, --measure or "
                   "--list-devices.");
  }
  if (plan.source != InstrumentSource::kHardware) {
    return failure(what +
                   " reads a data file and drives no instrument: it cannot be combined "
                   "with --simulate, --signal or --replay.");
  }
  if (!plotting) return std::nullopt;

  PlotPlan plotPlan;
  plotPlan.path = parser.value(plot);
  if (plotPlan.path.isEmpty()) return failure("--plot needs a file name.");
  if (!parser.isSet(output)) return failure("--plot needs --output PICTURE.png or PICTURE.svg.");
  plotPlan.output = parser.value(output);
  // The suffix is the part after the last dot, in lower case, so "Plot.PNG" counts as png. It also
  // decides the picture's format below.
  const QString suffix = QFileInfo(plotPlan.output).suffix().toLower();
  if (suffix != "png" && suffix != "svg") {
    return failure(QStringLiteral("Invalid --output \"%1\": the name must end in .png or .svg.")
                       .arg(plotPlan.output));
  }
  plotPlan.svg = suffix == "svg";
  // Writing the picture would destroy the data before or after it is read, so the two names must
  // not lead to one file, not even through a link.
  if (SameFile(plotPlan.output, plotPlan.path)) {
    return failure("--output " + plotPlan.output +
                   " would replace the data file that --plot reads.");
  }
  if (parser.isSet(size)) {
    // Up to five digits per side fit an int. A text that does not match leaves both sides at 0,
    // which fails the lower limits, so one test covers bad form and bad range: "1200x600" passes,
    // "1200" and "100x100" do not.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch match = form.match(parser.value(size));
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width < 320 || height < 200 || width > 10000 || height > 10000) {
      return failure(QStringLiteral("Invalid --size \"%1\": give WIDTHxHEIGHT in pixels, from "
                                    "320x200 to 10000x10000.")
                         .arg(parser.value(size)));
    }
    // Without --size the PlotPlan keeps its initial width and height, which the help text gives as
    // 1200x600; the two have to be changed together.
    plotPlan.width = width;
    plotPlan.height = height;
  }
  plan.plot = plotPlan;
  return std::nullopt;
}

// The options of the runs without a window, and their reading into a plan.
struct UnattendedOptions {
  QCommandLineOption record{
      "record",
      "Run the strip-chart recorder without a window: FILE is written as the window's recorder "
      "writes its data file, until --count or --duration is reached or SIGINT or SIGTERM "
      "arrives. Needs no display.",
      "FILE"};
  // The choices come from the recorder's table, but the default is written out by hand. Read
  // leaves the RecordPlan's initial interval in place when the option is absent, so that value and
  // this text have to agree.
  QCommandLineOption interval{"interval",
                              "With --record: one row every INTERVAL, " +
                                  OneOf(Captions(recorder::kRecorderIntervals)) + "; default 1s.",
                              "INTERVAL"};
  QCommandLineOption divider{"divider",
                             "With --record, --measure or --spectrum: the input divider's factor, "
                             "1, 10 or 100; default 1.",
                             "FACTOR"};
  QCommandLineOption count{"count", "With --record: stop after N rows.", "N"};
  QCommandLineOption duration{
      "duration",
      "With --record: stop after as many intervals as fit in DURATION, a whole number with "
      "the unit s, m, h or d (e.g. 90s, 2h).",
      "DURATION"};
  QCommandLineOption capture{
      "capture",
      "Save the raw pin states of --frames acquisition cycles to FILE, to be played back with "
      "--replay. Needs no display.",
      "FILE"};
  QCommandLineOption measure{
      "measure",
      "Print the measurements of each frame (mean, minimum, maximum, peak-to-peak and RMS in "
      "volts, frequency, period and duty cycle) to stdout, one line each. Needs no display."};
  QCommandLineOption spectrum{
      "spectrum",
      "Print the magnitude spectrum of one frame to stdout: freq_Hz,dBV, one row per bin, in "
      "dBV (RMS volts at the probe). With --frames N, each frame's peak instead: "
      "frame,peak_Hz,peak_dBV. Needs no display."};
  QCommandLineOption window{
      "window", "With --spectrum: the window function, hann (default), flattop or rect.", "WINDOW"};
  // The limit shown is computed by the function that also bounds the value when --capture is read,
  // so help and check cannot drift apart.
  QCommandLineOption frames{
      "frames",
      QStringLiteral("With --capture: how many cycles, 1 to %1. With --measure: how many frames; "
                     "default 1, 0 until SIGINT or SIGTERM. With --spectrum: print the peaks of "
                     "N frames, 0 until SIGINT or SIGTERM.")
          .arg(MaxCaptureFrames()),
      "N"};
  QCommandLineOption format{"format", "With --measure: csv (default) or json, one object a line.",
                            "FORMAT"};
  QCommandLineOption publishTo{
      "publish",
      QStringLiteral("With --record or --measure: publish each row or frame as JSON to the MQTT "
                     "broker at URL, mqtt://[USER@]HOST[:PORT]/TOPIC (port 1883), or mqtts:// for "
                     "TLS (port 8883). The password comes from %1 or --mqtt-password-file, never "
                     "from the command line. Up to %2 messages wait while the broker is away.")
          .arg(kPasswordVariable)
          .arg(publish::kQueueLimit),
      "URL"};
  QCommandLineOption passwordFile{
      "mqtt-password-file",
      "With --publish: read the broker password for the URL's USER from FILE (its one line).",
      "FILE"};
  // Both the choices and the default come from the acquisition constants that Read uses, so this
  // text follows when they change.
  QCommandLineOption timeBase{"time-base",
                              "With --record, --capture, --measure or --spectrum: the time base, " +
                                  OneOf(Captions(acquisition::kTimeBases)) + "; default " +
                                  Caption(acquisition::kStartTimeBase) + ".",
                              "TIME_BASE"};

  QCommandLineOption exportTrace{
      "export-trace",
      "Write one frame's trace, as the window shows it at its own size, to FILE and exit: CSV "
      "(time_s,volts, 320 rows), or a PNG picture when FILE ends in .png. With --trigger, the "
      "first frame that holds the crossing (waiting for it, and saying so on stderr, until "
      "SIGINT or SIGTERM); without, the first frame, free running. Needs no display.",
      "FILE"};
  QCommandLineOption trigger{
      "trigger",
      "With --measure or --export-trace: only frames in which the voltage crosses LEVEL_V "
      "(volts at the probe, default 0) rising or falling count, their trace starting so that "
      "the crossing stands POSITION_PCT (0 to 90, default 0) of the way across.",
      "rising|falling[:LEVEL_V[:POSITION_PCT]]"};

  // A new option must be added here too. The list registers the options with the parser, and
  // ParseCommandLine also walks it to refuse options given more than once.
  QList<QCommandLineOption> All() const {
    return {record,   interval, divider,  count,     duration,     capture,     measure,
            spectrum, window,   frames,   format,    timeBase,     publishTo,   passwordFile,
            exportTrace, trigger};
  }

  // Reads --trigger into `plan`; returns the message of a bad value.
  std::optional<QString> ReadTrigger(const QCommandLineParser& parser, LaunchPlan& plan) const;

  // Reads the options into `plan`; returns the message of the first bad one.
  std::optional<QString> Read(const QCommandLineParser& parser, LaunchPlan& plan) const;
  // Reads --publish and --mqtt-password-file; returns the message of a bad one.
  std::optional<QString> ReadPublish(const QCommandLineParser& parser, LaunchPlan& plan) const;
};

// Runs near the end of Read because it tests plan.record and plan.measure, which the blocks before
// it fill in. The publish plan is moved into `plan` only when the URL and the password file have
// both been accepted.
std::optional<QString> UnattendedOptions::ReadPublish(const QCommandLineParser& parser,
                                                      LaunchPlan& plan) const {
  const auto failure = [](const QString& message) { return Failure(message).message; };
  if (parser.isSet(passwordFile) && !parser.isSet(publishTo)) {
    return failure("--mqtt-password-file needs --publish.");
  }
  if (!parser.isSet(publishTo)) return std::nullopt;
  // Taken out of the environment whether it is used or not, so that it is
  // not left readable for the whole run.
  publish::Secret fromEnvironment = publish::TakeEnvironmentSecret(kPasswordVariable);
  if (!plan.record && !plan.measure) return failure("--publish needs --record or --measure.");
  // The URL is not repeated: a mistyped one might hold a password.
  const QString urlText = parser.value(publishTo);
  // Bytes of the command line that are not UTF-8 arrive as U+FFFD.
  if (urlText.contains(QChar::ReplacementCharacter)) {
    return failure("Invalid --publish URL: it holds bytes that are not UTF-8 text.");
  }
  const publish::BrokerUrl url = publish::ParseBrokerUrl(urlText.toStdString());
  if (!url.address) {
    return failure("Invalid --publish URL: " + QString::fromStdString(url.error) + ".");
  }
  PublishPlan publishPlan{*url.address, nullptr, {}};
  if (parser.isSet(passwordFile)) {
    const QString path = parser.value(passwordFile);
    // A password means nothing without a user to go with it, so a file named on purpose is refused
    // here. A password found in the environment is just left unused in that case, as it may be set
    // for other runs.
    if (publishPlan.address.user.empty()) {
      return failure(
          "--mqtt-password-file needs a user in the --publish URL, as in "
          "mqtt://USER@HOST/TOPIC.");
    }
    publish::PasswordFile read = publish::ReadPasswordFile(QFile::encodeName(path).toStdString());
    if (!read.password) {
      return failure("Cannot read the --mqtt-password-file " + path + ": " +
                     QString::fromStdString(read.error) + ".");
    }
    // The plan is copied on its way out of ParseCommandLine; with a shared pointer the copies
    // refer to one Secret instead of each holding the password.
    publishPlan.password = std::make_shared<const publish::Secret>(std::move(*read.password));
    // A warning does not stop the run. It travels in the plan, with the option and the file named,
    // until there is a place to report it.
    if (!read.warning.empty()) {
      publishPlan.passwordWarning = "--mqtt-password-file " + QFile::encodeName(path).toStdString() +
                                    ": " + read.warning + ".";
    }
  } else if (!publishPlan.address.user.empty() && fromEnvironment.Size() > 0) {
    // Reached only without --mqtt-password-file, so the file takes precedence over the
    // environment. An empty variable counts as no password.
    publishPlan.password = std::make_shared<const publish::Secret>(std::move(fromEnvironment));
  }
  plan.publish = std::move(publishPlan);
  return std::nullopt;
}

// Runs before the jobs are put into the plan, so it asks the parser whether --measure or
// --export-trace was given. "rising:0.5:50" splits into three parts and gives a rising edge, 0.5 V
// and 50 percent; parts left out at the end keep the TriggerPlan's initial values.
std::optional<QString> UnattendedOptions::ReadTrigger(const QCommandLineParser& parser,
                                                      LaunchPlan& plan) const {
  const auto failure = [](const QString& message) { return Failure(message).message; };
  if (!parser.isSet(trigger)) return std::nullopt;
  if (!parser.isSet(measure) && !parser.isSet(exportTrace)) {
    return failure("--trigger needs --measure or --export-trace.");
  }
  const QString text = parser.value(trigger);
  const QStringList parts = text.split(QLatin1Char(':'));
  const QString usage =
      QStringLiteral("Invalid --trigger \"%1\": use rising or falling, then :LEVEL_V (volts at "
                     "the probe) and :POSITION_PCT (0 to 90), as in rising:0.5:50.")
          .arg(text);
  // Splitting yields at least one part even for an empty text, so parts[0] exists here.
  if (parts.size() > 3 || (parts[0] != "rising" && parts[0] != "falling")) return failure(usage);
  TriggerPlan triggerPlan;
  triggerPlan.edge =
      parts[0] == "rising" ? acquisition::Edge::kRising : acquisition::Edge::kFalling;
  if (parts.size() > 1) {
    bool ok = false;
    triggerPlan.levelVolts = parts[1].toDouble(&ok);
    if (!ok || !std::isfinite(triggerPlan.levelVolts)) return failure(usage);
  }
  if (parts.size() > 2) {
    const auto percent = WholeNumber(parts[2], acquisition::kLeastTriggerPosition,
                                     acquisition::kMostTriggerPosition);
    if (!percent) return failure(usage);
    // The range just checked makes the narrowing lossless.
    triggerPlan.positionPercent = static_cast<std::int32_t>(*percent);
  }
  plan.trigger = triggerPlan;
  return std::nullopt;
}

// Works in a fixed order: jobs that exclude each other, options without the job they belong to,
// values shared by several jobs, the block of the chosen job, and last the checks that need the
// finished job plan. At most one job gets past the first check, so at most one of the blocks below
// runs.
std::optional<QString> UnattendedOptions::Read(const QCommandLineParser& parser,
                                               LaunchPlan& plan) const {
  const auto failure = [](const QString& message) { return Failure(message).message; };
  const bool recording = parser.isSet(record);
  const bool capturing = parser.isSet(capture);
  const bool measuring = parser.isSet(measure);
  const bool analysing = parser.isSet(spectrum);
  const bool exporting = parser.isSet(exportTrace);
  // Each flag counts as 0 or 1, so a sum above 1 means that two or more jobs were asked for.
  if (int(recording) + int(capturing) + int(measuring) + int(analysing) + int(exporting) > 1) {
    return failure(
        "--record, --capture, --measure, --spectrum and --export-trace cannot be combined.");
  }
  if ((recording || capturing || measuring || analysing || exporting) && plan.listDevices) {
    return failure(
        "--list-devices cannot be combined with --record, --capture, --measure, --spectrum or "
        "--export-trace.");
  }
  if (auto error = ReadTrigger(parser, plan)) return error;
  // These three belong to the recorder alone; the options shared by several jobs are tested one by
  // one after them.
  for (const QCommandLineOption* option : {&interval, &count, &duration}) {
    if (parser.isSet(*option) && !recording) {
      return failure("--" + option->names().first() + " needs --record.");
    }
  }
  if (parser.isSet(divider) && !recording && !measuring && !analysing && !exporting) {
    return failure("--divider needs --record, --measure, --spectrum or --export-trace.");
  }
  if (parser.isSet(frames) && !capturing && !measuring && !analysing) {
    return failure("--frames needs --capture, --measure or --spectrum.");
  }
  if (parser.isSet(format) && !measuring) return failure("--format needs --measure.");
  if (parser.isSet(window) && !analysing) return failure("--window needs --spectrum.");
  if (parser.isSet(timeBase) && !recording && !capturing && !measuring && !analysing &&
      !exporting) {
    return failure(
        "--time-base needs --record, --capture, --measure, --spectrum or --export-trace.");
  }

  // The default goes through the same lookup as a typed value, so a start caption missing from the
  // table would be reported as an invalid --time-base.
  const QString timeBaseText =
      parser.isSet(timeBase) ? parser.value(timeBase) : Caption(acquisition::kStartTimeBase);
  const auto rate = ByCaption(acquisition::kTimeBases, timeBaseText,
                              [](const acquisition::TimeBase& entry) { return entry.baudRate; });
  if (!rate) {
    return failure(QStringLiteral("Invalid --time-base \"%1\": use %2.")
                       .arg(timeBaseText, OneOf(Captions(acquisition::kTimeBases))));
  }
  plan.baudRate = *rate;
  // Set only when the option was typed. baudRate holds the default too, so by itself it could not
  // tell IgnoredTimeBaseNote whether the user had asked for a rate.
  if (parser.isSet(timeBase)) plan.requestedBaudRate = *rate;

  std::int32_t dividerFactor = 1;
  if (parser.isSet(divider)) {
    // The factors are compared as text, so "10" is found and "010" or "10.0" is not. The position
    // in the list is also the position in the table, because the list was filled in table order.
    QStringList factors;
    for (std::int32_t factor : display::kDividerFactors) factors << QString::number(factor);
    const qsizetype at = factors.indexOf(parser.value(divider));
    if (at < 0) {
      return failure(QStringLiteral("Invalid --divider \"%1\": use %2.")
                         .arg(parser.value(divider), OneOf(factors)));
    }
    dividerFactor = display::kDividerFactors[static_cast<std::size_t>(at)];
  }

  if (recording) {
    RecordPlan recordPlan;
    recordPlan.path = parser.value(record);
    if (recordPlan.path.isEmpty()) return failure("--record needs a file name.");
    if (parser.isSet(interval)) {
      const auto ms =
          ByCaption(recorder::kRecorderIntervals, parser.value(interval),
                    [](const recorder::RecorderInterval& entry) { return entry.milliseconds; });
      if (!ms) {
        return failure(
            QStringLiteral("Invalid --interval \"%1\": use %2.")
                .arg(parser.value(interval), OneOf(Captions(recorder::kRecorderIntervals))));
      }
      // Must be settled before --duration is read below, which divides by it. Without --interval
      // the plan's initial value is used there.
      recordPlan.intervalMs = *ms;
    }
    recordPlan.divider = dividerFactor;
    // Each of them sets its own end of the run, so giving both would leave it open which one
    // counts.
    if (parser.isSet(count) && parser.isSet(duration)) {
      return failure("--count and --duration cannot be combined.");
    }
    if (parser.isSet(count)) {
      const auto rows =
          WholeNumber(parser.value(count), 1, std::numeric_limits<std::int32_t>::max());
      if (!rows) {
        return failure(QStringLiteral("Invalid --count \"%1\": give a whole number of rows "
                                      "from 1 to %2.")
                           .arg(parser.value(count))
                           .arg(std::numeric_limits<std::int32_t>::max()));
      }
      // The limit checked above is the largest 32-bit value, so nothing is lost here.
      recordPlan.rowCount = static_cast<std::int32_t>(*rows);
    }
    if (parser.isSet(duration)) {
      const auto seconds = DurationSeconds(parser.value(duration));
      if (!seconds) {
        return failure(QStringLiteral("Invalid --duration \"%1\": give a whole number with "
                                      "the unit s, m, h or d, e.g. 90s, 15m, 2h, 1d.")
                           .arg(parser.value(duration)));
      }
      // Counts the whole intervals that fit, rounding down: 90 s at 1000 ms gives 90, and at 60000
      // ms it would give 1. The seconds are at most 2^31 - 1, so the product by 1000 fits 64 bits
      // easily.
      const std::int64_t ticks = *seconds * 1000 / recordPlan.intervalMs;
      // Zero intervals would make a recording that ends before its first row, so a duration
      // shorter than one interval is refused.
      if (ticks < 1) {
        return failure(QStringLiteral("--duration %1 is shorter than the interval, %2 s.")
                           .arg(parser.value(duration))
                           .arg(recordPlan.intervalMs / 1000));
      }
      recordPlan.tickCount = ticks;
    }
    plan.record = recordPlan;
  }

  if (capturing) {
    CapturePlan capturePlan;
    capturePlan.path = parser.value(capture);
    if (capturePlan.path.isEmpty()) return failure("--capture needs a file name.");
    // A capture has no default length, unlike --measure and --spectrum, where --frames may be left
    // out.
    if (!parser.isSet(frames)) return failure("--capture needs --frames N.");
    const auto frameCount = WholeNumber(parser.value(frames), 1, MaxCaptureFrames());
    if (!frameCount) {
      return failure(QStringLiteral("Invalid --frames \"%1\": give a whole number from 1 to "
                                    "%2 (a capture is replayed from memory, at most %3 MiB).")
                         .arg(parser.value(frames))
                         .arg(MaxCaptureFrames())
                         .arg(ftd2xx::kMaxReplayBytes / (1024 * 1024)));
    }
    capturePlan.frames = static_cast<std::int32_t>(*frameCount);
    plan.capture = capturePlan;
  }

  if (measuring) {
    MeasurePlan measurePlan;
    if (parser.isSet(frames)) {
      // Zero is allowed here, unlike for --capture, and stands for a run without end. The upper
      // bound is about 4.6 * 10^18, but WholeNumber takes 18 digits at most, so in practice the
      // digits set the limit.
      const auto frameCount =
          WholeNumber(parser.value(frames), 0, std::numeric_limits<std::int64_t>::max() / 2);
      if (!frameCount) {
        return failure(QStringLiteral("Invalid --frames \"%1\": give a whole number of frames, "
                                      "or 0 to measure until stopped.")
                           .arg(parser.value(frames)));
      }
      measurePlan.frames = *frameCount;
    }
    measurePlan.divider = dividerFactor;
    if (parser.isSet(format)) {
      const QString name = parser.value(format);
      if (name != "csv" && name != "json") {
        return failure(QStringLiteral("Invalid --format \"%1\": use csv or json.").arg(name));
      }
      // The name has been narrowed to csv or json, so one flag is enough to hold it.
      measurePlan.json = name == "json";
    }
    plan.measure = measurePlan;
  }

  if (analysing) {
    SpectrumPlan spectrumPlan;
    if (parser.isSet(frames)) {
      const auto frameCount =
          WholeNumber(parser.value(frames), 0, std::numeric_limits<std::int64_t>::max() / 2);
      if (!frameCount) {
        return failure(QStringLiteral("Invalid --frames \"%1\": give a whole number of frames, "
                                      "or 0 to analyse until stopped.")
                           .arg(parser.value(frames)));
      }
      spectrumPlan.frames = *frameCount;
    }
    spectrumPlan.divider = dividerFactor;
    if (parser.isSet(window)) {
      // The lookup gives nothing for an unknown name; the names in the message are written by hand
      // and have to follow the lookup.
      const auto chosen = measure::SpectrumWindowByName(parser.value(window).toStdString());
      if (!chosen) {
        return failure(QStringLiteral("Invalid --window \"%1\": use hann, flattop or rect.")
                           .arg(parser.value(window)));
      }
      spectrumPlan.window = *chosen;
    }
    plan.spectrum = spectrumPlan;
  }

  if (exporting) {
    ExportTracePlan exportPlan;
    exportPlan.path = parser.value(exportTrace);
    if (exportPlan.path.isEmpty()) return failure("--export-trace needs a file name.");
    // The ending chooses the format, in either case of letters: "trace.PNG" is a picture, and a
    // name with another ending or none is written as CSV.
    exportPlan.png = exportPlan.path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    exportPlan.divider = dividerFactor;
    plan.exportTrace = exportPlan;
  }

  // Has to follow the job blocks, since --publish is accepted only if plan.record or plan.measure
  // is set by now.
  if (auto error = ReadPublish(parser, plan)) return error;

  // The file written is created anew: it must not be the capture played.
  const QString written = recording   ? plan.record->path
                          : capturing ? plan.capture->path
                          : exporting ? plan.exportTrace->path
                                      : "";
  // --measure and --spectrum name no file to write, which leaves `written` empty and skips the
  // test. Opening the output first would wipe the recorded bytes before they could be played.
  if (plan.source == InstrumentSource::kReplay && !written.isEmpty() &&
      SameFile(written, plan.replayPath)) {
    const QString option = recording ? "record" : capturing ? "capture" : "export-trace";
    return failure("--" + option + " " + written +
                   " would replace the capture that --replay plays.");
  }
  return std::nullopt;
}

}  // namespace

// Recognises a data file by a header line among the first six lines of its first 512 bytes, so a
// large file is not read whole. A file that cannot be opened gives false, the same answer as one
// of another kind. Trimming lets indented lines and Windows line ends match.
bool LooksLikeDataFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> lines = file.read(512).split('\n');
  for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 6); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.startsWith("DATE:") || line.startsWith("TIME STEP:") ||
        line.startsWith("VOLTAGE STEP:")) {
      return true;
    }
  }
  return false;
}

// The largest number of cycles whose capture the replay driver can still hold: the header is taken
// off the limit first, and the division drops a last cycle that would fit only in part. Leaving
// out the header would allow captures slightly too big to play back.
std::int32_t MaxCaptureFrames() {
  return static_cast<std::int32_t>((ftd2xx::kMaxReplayBytes - device::kCaptureHeaderBytes) /
                                   acquisition::kPinStateReadBytes);
}

// Returns a copy without Qt's own options, which the parser here would refuse as unknown; the
// caller's list stays complete. "tarvix -style fusion --simulate" becomes "tarvix --simulate".
QStringList WithoutQtOptions(const QStringList& arguments) {
  // Qt's options for every application, as QGuiApplication and QApplication
  // read them (with the X11 ones); those in the first list take a value.
  static const QStringList withValue = {
      "style",         "stylesheet",   "platform",      "platformpluginpath",
      "platformtheme", "plugin",       "session",       "qwindowgeometry",
      "qwindowicon",   "qwindowtitle", "display",       "geometry",
      "name",          "title",        "qmljsdebugger", "dialogs",
      "fontengine"};
  static const QStringList flags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  QStringList kept;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // The program's name, plain words and "--" itself are not options and are kept as they are.
    if (i == 0 || !argument.startsWith('-') || argument == "--") {
      kept << argument;
      continue;
    }
    const QString bare = argument.mid(argument.startsWith("--") ? 2 : 1);
    const QString name = bare.section('=', 0, 0);
    // The whole text is compared, so a flag written with a value, such as "--sync=1", is not taken
    // for Qt's and reaches the parser.
    if (flags.contains(bare)) continue;
    if (withValue.contains(name)) {
      // "-style=fusion" carries its value, while "-style fusion" has it in the next argument,
      // which must go too or it would be taken for a data file. At the end of the list there is
      // nothing more to skip.
      if (!bare.contains('=') && i + 1 < arguments.size()) ++i;  // the value follows
      continue;
    }
    kept << argument;
  }
  return kept;
}

// Finds the value given with -platform or --platform, or nullopt if there is none. When it is
// given several times the last one wins. It needs the arguments before WithoutQtOptions has
// removed that option.
std::optional<QString> QtPlatformOption(const QStringList& arguments) {
  std::optional<QString> platform;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "--") break;
    const QString bare = argument.mid(argument.startsWith("--") ? 2 : 1);
    if (!argument.startsWith('-')) continue;
    // Stepping past the value keeps it from being examined as an option itself. A "-platform" that
    // ends the list has no value and is ignored.
    if (bare == "platform" && i + 1 < arguments.size()) platform = arguments[++i];
    // Everything after the first equals sign belongs to the value, further equals signs included.
    if (bare.startsWith("platform=")) platform = bare.section('=', 1);
  }
  return platform;
}

// Produces either a plan or a text with an exit code: 0 for help and version, 2 for bad usage. It
// does not print or exit itself, and it opens no instrument.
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
  // These objects serve twice: their options are registered with the parser below, and the same
  // members are used later to look the values up.
  const UnattendedOptions unattended;
  const ViewerOptions viewer;
  parser.addOptions({help, version, simulate, signal, replay, listDevices});
  parser.addOptions(unattended.All());
  parser.addOptions(viewer.All());
  parser.addPositionalArgument("FILE", "Data files to open in the recording viewer, as --open.",
                               "[FILE...]");

  // "-stlye" is one mistyped option, not five unknown letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QStringList ours = WithoutQtOptions(arguments);
  // parse reports a problem through its result, whereas QCommandLineParser::process would print
  // the message and end the program.
  if (!parser.parse(ours)) {
    if (const auto typed = AsTyped(ours, parser.unknownOptionNames())) {
      return Failure("Unknown option '" + *typed + "'.");
    }
    // Covers the other errors, such as an option that lacks its value.
    return Failure(parser.errorText());
  }
  // Help and version come before the checks between options, so "tarvix --help --count 5" still
  // shows the help although --count needs --record. An unknown option has already been refused
  // above.
  if (parser.isSet(help)) {
    // The parser names the program after the application object, which does
    // not exist yet when the command line is read: give the usage line ourselves.
    const QString text = parser.helpText();
    return {std::nullopt, 0, "Usage: tarvix [options] [FILE...]" + text.mid(text.indexOf('\n'))};
  }
  if (parser.isSet(version)) return {std::nullopt, 0, "tarvix " TARVIX_VERSION};

  LaunchPlan plan;
  // Stored before the readers run, because both of them refuse to combine their jobs with the
  // listing.
  plan.listDevices = parser.isSet(listDevices);
  const bool simulated = parser.isSet(simulate) || parser.isSet(signal);
  if (parser.isSet(replay) && simulated) {
    return Failure("--replay cannot be combined with --simulate or --signal.");
  }
  // For a repeated option value() would return the last one and drop the others without a word.
  // --open is missing from the list on purpose, since it may be repeated.
  QList<QCommandLineOption> single = unattended.All();
  single << signal << replay << viewer.plot << viewer.output << viewer.size;
  for (const QCommandLineOption& option : single) {
    if (parser.values(option).size() > 1) {
      return Failure("--" + option.names().first() + " may be given once.");
    }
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
  // The order matters: the viewer's reader tests the runs that this call puts into the plan. The
  // messages already carry the prefix and the hint, so they are not sent through Failure again.
  if (auto failure = unattended.Read(parser, plan)) return {std::nullopt, 2, *failure};
  if (auto failure = viewer.Read(parser, plan)) return {std::nullopt, 2, *failure};
  return {plan, 0, {}};
}

// For a falling edge at 0.5 V the text ends "in which the voltage falls through 0.5 V."
QString TriggerWaitText(const TriggerPlan& trigger) {
  return QStringLiteral("Waiting for trigger: no frame yet in which the voltage %1 through %2 V.")
      .arg(trigger.edge == acquisition::Edge::kRising ? "rises" : "falls")
      .arg(trigger.levelVolts);
}

// The reverse of the lookup by caption. A capture can have been taken at a rate that is not in the
// table, and then the bare number is shown.
QString TimeBaseCaption(std::int32_t baudRate) {
  for (const acquisition::TimeBase& entry : acquisition::kTimeBases) {
    if (entry.baudRate == baudRate) return Caption(entry.caption);
  }
  return QStringLiteral("%1 baud").arg(baudRate);
}

// Speaks up only when the capture has a rate of its own, a time base was typed, and the two
// differ. The capture's rate is filled in by InstallInstrument, so a call before that gives
// nullopt.
std::optional<QString> IgnoredTimeBaseNote(const LaunchPlan& plan) {
  if (!plan.capturedBaudRate || !plan.requestedBaudRate ||
      *plan.requestedBaudRate == *plan.capturedBaudRate) {
    return std::nullopt;
  }
  return QStringLiteral("%1 was captured at %2: --time-base %3 is ignored.")
      .arg(plan.replayPath, TimeBaseCaption(*plan.capturedBaudRate),
           TimeBaseCaption(*plan.requestedBaudRate));
}

// Returns a function that makes the instrument, not the instrument itself, so the caller decides
// when it is made and can make another. A replay must not come here: it would be given the
// hardware driver.
BackendMaker LiveInstrument(const LaunchPlan& plan) {
  if (plan.source == InstrumentSource::kSimulator) {
    ftd2xx::SimulatorOptions options;
    options.signal = plan.signal;
    // The options are captured by value, so the function stays usable after the plan is gone.
    return [options] { return ftd2xx::MakeSimulatedInstrument(options); };
  }
  return [] { return ftd2xx::MakeLibFtdiDriver(); };
}

// Returns the message when a capture cannot be opened, and in that case no driver is installed and
// the plan is unchanged.
std::optional<QString> InstallInstrument(LaunchPlan& plan) {
  switch (plan.source) {
    case InstrumentSource::kHardware:
    case InstrumentSource::kSimulator:
      // The second pair of parentheses calls the function LiveInstrument returned, which makes the
      // driver at this point.
      ftd2xx::InstallDriver(LiveInstrument(plan)());
      break;
    case InstrumentSource::kReplay: {
      std::string error;
      auto driver = ftd2xx::ReplayDriver::Open(plan.replayPath.toStdString(), error);
      if (!driver) return QString::fromStdString(error);
      // Its frames come at the rate they were taken at; the runs without a
      // window apply that rate and measure at it.
      if (const auto fixed = driver->FixedBaudRate()) {
        // Replaces the default or typed rate in baudRate, so that times are computed from the
        // speed at which the samples were taken. requestedBaudRate keeps the typed one for the
        // note. This has to happen before the driver is moved away below.
        plan.capturedBaudRate = static_cast<std::int32_t>(*fixed);
        plan.baudRate = *plan.capturedBaudRate;
      }
      ftd2xx::InstallDriver(std::move(driver));
      break;
    }
  }
  return std::nullopt;
}

// Returns the exit code of the run: 1 if the query fails, with the reason on stderr, and 0
// otherwise. The listing goes to stdout by itself, so it can be piped on without error text in it.
// Finding no device is not treated as a failure here.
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
