/*
 * A recording is read before its window is made, so a file that fails gives a reason and no
 * window. From then on the plot, the lines under it and the export all draw on the one
 * LoadedRecording the window owns. Watcher signals pass through a short single-shot timer and a
 * slow timer repeats beside it; both end in RefreshFile, which reads the file, renews the watch,
 * tells the view and then rewrites the lines. The view's own signals rewrite the span and cursor
 * lines. Opening and exporting run inside ui::Guarded and throw ui::AppError on failure.
 */
#include "app/RecordingWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include "display/TraceDisplay.h"
#include "viewer/RecordingPlot.h"

namespace app {

namespace {

// Each watcher signal starts this wait again, so a burst gives one read after its last signal:
// signals at 0, 20 and 40 ms lead to a read at about 90 ms.
constexpr int kRefreshDelayMs = 50;
constexpr int kSlowCheckMs = 2000;

const ui::OpenFileRequest kOpenDialog{"Open Recording", "Data files", "*.txt"};

QLabel* AddLine(QLayout* layout, const QString& name) {
  auto* label = new QLabel;
  label->setAccessibleName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Set after the interaction flags, because QLabel picks a focus policy of its own when those
  // change; in the other order the Tab stop would be lost.
  label->setFocusPolicy(Qt::TabFocus);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

}  // namespace

RecordingWindow* RecordingWindow::Open(const QString& path, ui::Dialogs& dialogs,
                                       ui::ErrorReporter& errors, const QLocale& locale,
                                       QWidget* owner, QString& error) {
  // Held by a unique_ptr until the first read has succeeded, so the early return frees it and no
  // widget has been built by then.
  auto recording = std::make_unique<viewer::LoadedRecording>(path, locale);
  recording->Refresh();
  if (!recording->ErrorText().isEmpty()) {
    error = recording->ErrorText();
    return nullptr;
  }
  return new RecordingWindow(std::move(recording), dialogs, errors, owner);
}

RecordingWindow::RecordingWindow(std::unique_ptr<viewer::LoadedRecording> recording,
                                 ui::Dialogs& dialogs, ui::ErrorReporter& errors, QWidget* owner)
    : QMainWindow(owner, Qt::Window),
      recording_(std::move(recording)),
      dialogs_(dialogs),
      errors_(errors),
      owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(recording_->FileName() + QStringLiteral(" - Tarvix"));
  setObjectName(QStringLiteral("recordingWindow"));

  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  view_ = new viewer::RecordingView(*recording_, client);
  view_->setObjectName(QStringLiteral("recordingView"));
  layout->addWidget(view_, 1);
  shownLabel_ = AddLine(layout, QStringLiteral("Part shown"));
  shownLabel_->setObjectName(QStringLiteral("shownLabel"));
  cursorLabel_ = AddLine(layout, QStringLiteral("Cursor"));
  cursorLabel_->setObjectName(QStringLiteral("cursorLabel"));
  notesLabel_ = AddLine(layout, QStringLiteral("Left out of the file"));
  notesLabel_->setObjectName(QStringLiteral("notesLabel"));
  notesLabel_->setStyleSheet(QStringLiteral("color: #a02020"));
  setCentralWidget(client);
  // Needs view_, since the menu's actions are connected straight to it.
  BuildMenu();
  // As large as a small screen allows, frame and panels included.
  QSize wanted(900, 520);
  // Width and height are limited separately, each to nine tenths of the free screen: on a free
  // area of 800 x 600 the limit is 720 x 540 and the window becomes 720 x 520.
  if (const QScreen* shown = screen())
    wanted = wanted.boundedTo(shown->availableGeometry().size() * 0.9);
  resize(wanted);

  // Only the last ending is dropped, so "run.2.txt" proposes "run.2.png".
  exportDialog_.fileName = QFileInfo(recording_->FileName()).completeBaseName() + ".png";
  connect(view_, &viewer::RecordingView::spanChanged, this, [this] { ShowShown(); });
  connect(view_, &viewer::RecordingView::cursorChanged, this, [this] { ShowCursor(); });
  // Filled once by hand, as the connections above act only on later changes.
  ShowShown();
  ShowCursor();
  ShowNotes();
  view_->setFocus();

  refreshSoon_.setSingleShot(true);
  refreshSoon_.setInterval(kRefreshDelayMs);
  connect(&refreshSoon_, &QTimer::timeout, this, [this] { RefreshFile(); });
  slowCheck_.setInterval(kSlowCheckMs);
  connect(&slowCheck_, &QTimer::timeout, this, [this] { RefreshFile(); });
  slowCheck_.start();
  // start() on a running timer begins its interval again. While signals keep coming faster than
  // that, the slow check still reads the file, so a busy writer cannot hold the plot back for
  // good.
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { refreshSoon_.start(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refreshSoon_.start(); });
  WatchFile();
}

void RecordingWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  openAction_ = file->addAction(QStringLiteral("Open recording..."));
  openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  exportAction_ = file->addAction(QStringLiteral("Export view..."));
  exportAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  file->addSeparator();
  closeAction_ = file->addAction(QStringLiteral("Close"));
  closeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
  showAllAction_ = view->addAction(QStringLiteral("Show all"));
  showAllAction_->setShortcut(Qt::Key_Home);
  showEndAction_ = view->addAction(QStringLiteral("Follow the end"));
  showEndAction_->setShortcut(Qt::Key_End);
  zoomInAction_ = view->addAction(QStringLiteral("Zoom in"));
  zoomInAction_->setShortcut(Qt::Key_Plus);
  zoomOutAction_ = view->addAction(QStringLiteral("Zoom out"));
  zoomOutAction_->setShortcut(Qt::Key_Minus);
  connect(openAction_, &QAction::triggered, this, [this] { OpenChosen(); });
  connect(exportAction_, &QAction::triggered, this, [this] { ExportChosen(); });
  connect(closeAction_, &QAction::triggered, this, &QWidget::close);
  connect(showAllAction_, &QAction::triggered, view_, &viewer::RecordingView::ShowAll);
  connect(showEndAction_, &QAction::triggered, view_, &viewer::RecordingView::ShowEnd);
  connect(zoomInAction_, &QAction::triggered, view_, [this] { view_->ZoomBy(0.5); });
  connect(zoomOutAction_, &QAction::triggered, view_, [this] { view_->ZoomBy(2.0); });
}

// QFileSystemWatcher drops a file that is removed or renamed, so the folder is watched as well: a
// new file of the same name raises directoryChanged, and the refresh that follows adds the file
// again. The contains tests let this run on every refresh without adding a path twice.
void RecordingWindow::WatchFile() {
  const QFileInfo file(recording_->Path());
  if (!watcher_.directories().contains(file.absolutePath())) watcher_.addPath(file.absolutePath());
  if (file.exists() && !watcher_.files().contains(file.absoluteFilePath())) {
    watcher_.addPath(file.absoluteFilePath());
  }
}

void RecordingWindow::RefreshFile() {
  const viewer::DataFileReader::Change change = recording_->Refresh();
  // A file replaced under its name is watched anew.
  WatchFile();
  // The view comes first, because the lines below read the span and cursor row back from it and
  // would otherwise describe the state before this change.
  view_->RecordingChanged(change);
  if (change != viewer::DataFileReader::Change::kNone) {
    ShowShown();
    ShowCursor();
  }
  // Run even when nothing changed in the rows, since the error and notes texts are asked for
  // separately.
  ShowNotes();
}

void RecordingWindow::ShowShown() {
  const viewer::TimeSpan span = view_->Span();
  const viewer::RecordingPlot plot(*recording_, {span, std::nullopt, false});
  // The three texts go in with one arg call, so a percent sign inside one of them is not taken for
  // a place marker.
  shownLabel_->setText(QStringLiteral("From %1 to %2: %3")
                           .arg(plot.LeftEdgeText(), plot.RightEdgeText(),
                                viewer::ShownText(*recording_, plot.Shown())));
}

void RecordingWindow::ShowCursor() {
  const std::optional<std::size_t> row = view_->CursorRow();
  if (!row) {
    cursorLabel_->setText(
        QStringLiteral("Cursor: point at the plot, or Shift+Right and Shift+Left"));
    return;
  }
  const double seconds = recording_->RowSeconds(*row);
  const QLocale& locale = recording_->Locale();
  // Without a start time there is no clock moment to give, so only the elapsed time is written.
  const QString at = recording_->Start()
                         ? QStringLiteral("%1, %2 from the start")
                               .arg(viewer::MomentText(recording_->Start(), seconds, locale),
                                    viewer::ElapsedText(seconds))
                         : QStringLiteral("%1 from the start").arg(viewer::ElapsedText(seconds));
  const double volts = recording_->Volts(recording_->Rows().Values()[*row]);
  // The row's number is looked up by its index and may differ from it: with numbers 1, 2 and 4,
  // index 2 reads "row 4". The first arg fills %1, the second call fills %2 and %3 together.
  cursorLabel_->setText(QStringLiteral("Cursor: row %1 at %2: %3 V")
                            .arg(recording_->Rows().Numbers()[*row])
                            .arg(at, locale.toString(volts, 'f', 3)));
}

void RecordingWindow::ShowNotes() {
  QStringList lines;
  if (!recording_->ErrorText().isEmpty()) lines << recording_->ErrorText();
  if (!recording_->NotesText().isEmpty()) lines << recording_->NotesText();
  const QString text = lines.join(QLatin1Char('\n'));
  // The slow check comes here every two seconds; equal text leaves the label alone.
  if (text == notesLabel_->text()) return;
  notesLabel_->setText(text);
  notesLabel_->setVisible(!text.isEmpty());
}

void RecordingWindow::OpenChosen() {
  // The new window gets this window's owner, not this window, so closing this one does not take
  // the other with it.
  OpenRecordingChosen(this, owner_, dialogs_, errors_, recording_->Locale());
}

void RecordingWindow::ExportChosen() {
  ui::Guarded(errors_, [this] {
    const auto chosen = dialogs_.GetSaveFileName(this, exportDialog_);
    if (!chosen) return;
    QFileInfo file(*chosen);
    const QString suffix = file.suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
      // The ending is added, not exchanged: "view.jpg" becomes "view.jpg.png", while "view.SVG"
      // stays, as the comparison is in lower case.
      file.setFile(file.absoluteFilePath() + QStringLiteral(".png"));
    }
    // Kept for the next export's dialog, and set before the picture is made, so the choice is
    // remembered even when writing fails.
    exportDialog_.fileName = file.absoluteFilePath();
    QDir::setCurrent(file.absolutePath());
    const viewer::PlotOptions options{view_->Span(), view_->CursorRow(), true};
    const QByteArray bytes = file.suffix().toLower() == QLatin1String("svg")
                                 ? viewer::SvgPicture(*recording_, options, view_->size())
                                 : viewer::PngPicture(*recording_, options, view_->size());
    // Checked before the write, so a picture that could not be made does not replace an existing
    // file with an empty one.
    if (bytes.isEmpty()) {
      throw ui::AppError(QStringLiteral("Cannot write file \"%1\". The picture could not be made")
                             .arg(file.absoluteFilePath()));
    }
    display::WriteWholeFile(file.absoluteFilePath(), bytes);
  });
}

void OpenRecordingChosen(QWidget* parent, QWidget* owner, ui::Dialogs& dialogs,
                         ui::ErrorReporter& errors, const QLocale& locale) {
  ui::Guarded(errors, [&] {
    const auto chosen = dialogs.GetOpenFileName(parent, kOpenDialog);
    if (!chosen) return;
    const QFileInfo file(*chosen);
    // Done before the file is read, so the folder is remembered even if the recording turns out
    // unreadable.
    QDir::setCurrent(file.absolutePath());
    QString error;
    RecordingWindow* window =
        RecordingWindow::Open(file.absoluteFilePath(), dialogs, errors, locale, owner, error);
    if (!window) throw ui::AppError(error);
    window->show();
  });
}

}  // namespace app
