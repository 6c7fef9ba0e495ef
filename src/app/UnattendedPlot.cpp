/*
 * Draws a whole recording to a PNG or SVG file in one pass, without running an event loop. RunPlot
 * loads the recording, reports what the loader noted, renders the picture in memory and only then
 * writes it, so a failed load or render ends the run before the output is written.
 */
#include "app/UnattendedPlot.h"

#include <QGuiApplication>
#include <cstdio>
#include <vector>

#include "display/TraceDisplay.h"
#include "ui/ErrorBox.h"
#include "viewer/RecordingPlot.h"

namespace app {

namespace {

void Say(const QString& line) {
  std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(line));
}

}  // namespace

int RunPlot(const PlotPlan& plan, int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  char platformOption[] = "-platform";
  char offscreen[] = "offscreen";
  arguments.push_back(platformOption);
  arguments.push_back(offscreen);
  // Counted before the null terminator goes in: an argc of 5 gives 7 here, in an array of 8. Qt
  // needs both for the application's lifetime, so they are declared ahead of it.
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  QGuiApplication application(count, arguments.data());

  viewer::LoadedRecording recording(plan.path, QLocale::system());
  recording.Refresh();
  if (!recording.ErrorText().isEmpty()) {
    Say(ui::ErrorBoxText(recording.ErrorText()));
    return 1;
  }
  if (!recording.NotesText().isEmpty()) Say(recording.FileName() + ": " + recording.NotesText());

  const viewer::PlotOptions options{viewer::WholeSpan(recording), std::nullopt, true};
  const QSize size(plan.width, plan.height);
  const QByteArray picture = plan.svg ? viewer::SvgPicture(recording, options, size)
                                      : viewer::PngPicture(recording, options, size);
  try {
    // Thrown so that a failed render is reported by the same catch as a failed write.
    if (picture.isEmpty()) {
      throw ui::AppError(QStringLiteral("Cannot write file \"%1\". The picture could not be made")
                             .arg(plan.output));
    }
    display::WriteWholeFile(plan.output, picture);
  } catch (const std::exception& error) {
    Say(ui::ErrorLineText(error));
    return 1;
  }
  return 0;
}

}  // namespace app
