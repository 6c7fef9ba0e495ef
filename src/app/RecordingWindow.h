#pragma once
// The recording viewer's window (File > Open recording..., tarvix --open
// FILE, or a data file named on the command line): a data file as a plot of
// volts against clock time in a window of its own, with zoom and pan on the
// time axis, a cursor, the minimum, maximum and mean of the part shown, what
// was left out of the file, and the view exported as PNG or SVG. The file is
// followed: rows written while it is open, by this program or another,
// appear as they arrive.

#include <QFileSystemWatcher>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>

#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"
#include "viewer/LoadedRecording.h"
#include "viewer/RecordingView.h"

class QAction;

namespace app {

class RecordingWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Reads `path` into a new window (not yet shown; it deletes itself when
  // closed), a top-level window of its own whose lifetime ends with
  // `owner`'s when there is one. Nothing, with the reason in `error`, when
  // the file cannot be read at all.
  static RecordingWindow* Open(const QString& path, ui::Dialogs& dialogs, ui::ErrorReporter& errors,
                               const QLocale& locale, QWidget* owner, QString& error);

  const viewer::LoadedRecording& Recording() const { return *recording_; }
  viewer::RecordingView& View() { return *view_; }

  // The lines under the plot: the part shown, the cursor's reading, and what
  // was left out of the file or why it cannot be read now ("" when nothing).
  QString ShownLine() const { return shownLabel_->text(); }
  QString CursorLine() const { return cursorLabel_->text(); }
  QString NotesLine() const { return notesLabel_->text(); }

  // Reads what is new in the file, as its watcher does when it changes.
  void RefreshFile();

  // File > Open recording... (Ctrl+O): another recording in a window beside.
  void OpenChosen();
  // File > Export view... (Ctrl+E): the view with its axes and a caption as
  // PNG or SVG, by the name's ending (PNG when it has neither).
  void ExportChosen();

 private:
  RecordingWindow(std::unique_ptr<viewer::LoadedRecording> recording, ui::Dialogs& dialogs,
                  ui::ErrorReporter& errors, QWidget* owner);
  void BuildMenu();
  void ShowShown();
  void ShowCursor();
  void ShowNotes();
  void WatchFile();

  std::unique_ptr<viewer::LoadedRecording> recording_;
  ui::Dialogs& dialogs_;
  ui::ErrorReporter& errors_;
  QWidget* owner_ = nullptr;

  viewer::RecordingView* view_ = nullptr;
  QLabel* shownLabel_ = nullptr;
  QLabel* cursorLabel_ = nullptr;
  QLabel* notesLabel_ = nullptr;
  QAction* openAction_ = nullptr;
  QAction* exportAction_ = nullptr;
  QAction* closeAction_ = nullptr;
  QAction* showAllAction_ = nullptr;
  QAction* showEndAction_ = nullptr;
  QAction* zoomInAction_ = nullptr;
  QAction* zoomOutAction_ = nullptr;

  ui::SaveFileRequest exportDialog_{"Export View", "recording.png", "PNG or SVG", "*.png *.svg"};

  // The file changes: a change, or a fresh file of the same name, is read
  // soon after; a slow check catches what the watcher cannot see (a network
  // file system).
  QFileSystemWatcher watcher_;
  QTimer refreshSoon_;
  QTimer slowCheck_;
};

// File > Open recording... of any window: the open dialog, then the file in a
// viewer window of its own; a file that cannot be read gives an error box.
// The dialog's folder becomes the current one.
void OpenRecordingChosen(QWidget* parent, QWidget* owner, ui::Dialogs& dialogs,
                         ui::ErrorReporter& errors, const QLocale& locale);

}  // namespace app
