#include "app/RecordingWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>

#include "app/AppFixture.h"
#include "support/RecordingFiles.h"

namespace {

using test_support::AppendText;
using test_support::RecordingHeader;
using test_support::SawtoothRows;
using test_support::WriteText;

class RecordingWindowTest : public test_support::AppFixture {
 protected:
  QString Data(const char* name, const std::string& text) {
    const QString path = work_.filePath(name);
    WriteText(path.toStdString(), text);
    return path;
  }

  // The viewer windows open, newest last.
  std::vector<app::RecordingWindow*> Viewers() {
    std::vector<app::RecordingWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* viewer = qobject_cast<app::RecordingWindow*>(widget)) {
        if (viewer->isVisible()) found.push_back(viewer);
      }
    }
    return found;
  }
};

// File > Open recording... in the main window: the chosen file in a window of
// its own, its folder the current one; the instrument's window goes on.
TEST_F(RecordingWindowTest, OpenRecordingShowsTheFileInAWindowOfItsOwn) {
  Start();
  const QString path =
      Data("night.txt", RecordingHeader("16 Dec 2026 08:00:12", 10, "0.1") + SawtoothRows(1, 360));
  QDir::setCurrent(QDir::tempPath());
  dialogs_.openAnswers.push_back(path);
  Control<QAction>("openRecordingAction")->trigger();
  ASSERT_EQ(dialogs_.openRequests.size(), 1u);
  EXPECT_EQ(dialogs_.openRequests[0].title, "Open Recording");
  EXPECT_EQ(QDir::currentPath(), QDir(work_.path()).canonicalPath());
  const auto viewers = Viewers();
  ASSERT_EQ(viewers.size(), 1u);
  app::RecordingWindow& viewer = *viewers[0];
  EXPECT_EQ(viewer.windowTitle(), "night.txt - Tarvix");
  EXPECT_TRUE(viewer.isWindow());
  EXPECT_EQ(viewer.Recording().Rows().Size(), 360u);
  EXPECT_EQ(viewer.Recording().DividerFactor(), 10);
  // The sawtooth from -99 to 99, row 200 at -100, then up to 60 again.
  EXPECT_EQ(viewer.ShownLine().toStdString(),
            "From 16 Dec 2026 08:00:12 to 16 Dec 2026 09:00:12: 360 rows shown: min -9.804 V, "
            "max 9.706 V, mean -0.877 V");
  EXPECT_TRUE(viewer.NotesLine().isEmpty());
  EXPECT_TRUE(Boxes().empty());
  viewer.close();
}

TEST_F(RecordingWindowTest, AFileThatCannotBeReadGivesAnErrorBoxAndNoWindow) {
  Start();
  dialogs_.openAnswers.push_back(work_.filePath("missing.txt"));
  Control<QAction>("openRecordingAction")->trigger();
  EXPECT_TRUE(Viewers().empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Cannot read file \"" + work_.filePath("missing.txt") +
                                 "\". No such file or directory.");
  // Cancelled: nothing at all.
  Control<QAction>("openRecordingAction")->trigger();
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Viewers().empty());
}

// What cannot be read is left out and said with its line; the rest shows.
TEST_F(RecordingWindowTest, WhatIsLeftOutIsSaidUnderThePlot) {
  const QString path =
      Data("bad.txt", "DATE: yesterday\r\nTIME STEP: 1 = 1 s\r\n" + SawtoothRows(1, 5) +
                          "6 oops\r\n" + SawtoothRows(7, 9) + "10 4");
  QString error;
  app::RecordingWindow* viewer =
      app::RecordingWindow::Open(path, dialogs_, errors_, QLocale::c(), nullptr, error);
  ASSERT_NE(viewer, nullptr) << error.toStdString();
  EXPECT_EQ(viewer->Recording().Rows().Size(), 8u);
  EXPECT_EQ(viewer->NotesLine().toStdString(),
            "line 1: start date not understood, times shown from the start; no VOLTAGE STEP, "
            "1:1 assumed; line 8: not a row, left out; line 12: incomplete, not shown");
  EXPECT_TRUE(viewer->ShownLine().startsWith("From 0:00:00 to 0:00:09: 8 rows shown"))
      << viewer->ShownLine().toStdString();
  delete viewer;
}

// Rows written while the window is open appear; the view keeps the whole.
TEST_F(RecordingWindowTest, RowsWrittenMeanwhileAppear) {
  const QString path = Data("live.txt", RecordingHeader() + SawtoothRows(1, 3));
  QString error;
  app::RecordingWindow* viewer =
      app::RecordingWindow::Open(path, dialogs_, errors_, QLocale::c(), nullptr, error);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->ShownLine().contains("3 rows shown"));
  AppendText(path.toStdString(), SawtoothRows(4, 10));
  viewer->RefreshFile();
  EXPECT_TRUE(viewer->ShownLine().startsWith(
      "From 16 Dec 2026 08:00:12 to 16 Dec 2026 08:00:22: 10 rows shown"))
      << viewer->ShownLine().toStdString();
  EXPECT_EQ(viewer->View().Following(), viewer::RecordingView::Follow::kAll);
  // The file goes away: its rows stay, and the window says why no more come.
  ASSERT_TRUE(QFile::remove(path));
  viewer->RefreshFile();
  EXPECT_EQ(viewer->Recording().Rows().Size(), 10u);
  EXPECT_EQ(viewer->NotesLine(), "Cannot read file \"" + path + "\". No such file or directory");
  delete viewer;
}

// The cursor's line reads the row's clock time, time since the start and volts.
TEST_F(RecordingWindowTest, TheCursorReadsTimeAndVolts) {
  const QString path =
      Data("c.txt", RecordingHeader("16 Dec 2026 08:00:12", 5) + SawtoothRows(1, 1000));
  QString error;
  app::RecordingWindow* viewer =
      app::RecordingWindow::Open(path, dialogs_, errors_, QLocale::c(), nullptr, error);
  ASSERT_NE(viewer, nullptr);
  viewer->View().resize(900, 400);
  viewer->View().ShowSpan({0, 100});
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&viewer->View(), &right);
  // Row 1, 5 s after the start: the sawtooth's -99 counts.
  EXPECT_EQ(viewer->CursorLine().toStdString(),
            "Cursor: row 1 at 16 Dec 2026 08:00:17, 0:00:05 from the start: -0.971 V");
  delete viewer;
}

// File > Export view...: PNG or SVG by the name, PNG when it has neither.
TEST_F(RecordingWindowTest, ExportWritesTheViewAsPngOrSvg) {
  const QString path = Data("e.txt", RecordingHeader() + SawtoothRows(1, 100));
  QString error;
  app::RecordingWindow* viewer =
      app::RecordingWindow::Open(path, dialogs_, errors_, QLocale::c(), nullptr, error);
  ASSERT_NE(viewer, nullptr);
  viewer->resize(800, 500);
  dialogs_.saveAnswers = {work_.filePath("view.svg"), work_.filePath("view")};
  viewer->ExportChosen();
  viewer->ExportChosen();
  ASSERT_EQ(dialogs_.saveRequests.size(), 2u);
  EXPECT_EQ(dialogs_.saveRequests[0].title, "Export View");
  EXPECT_EQ(dialogs_.saveRequests[0].fileName, "e.png");
  EXPECT_EQ(dialogs_.saveRequests[0].pattern, "*.png *.svg");
  QFile svg(work_.filePath("view.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  EXPECT_TRUE(text.startsWith("<?xml"));
  EXPECT_TRUE(text.contains("e.txt: 100 rows, one every 1 s, divider 1:1"));
  EXPECT_TRUE(text.contains("16 Dec 2026 08:00:12"));
  QImageReader png(work_.filePath("view.png"));
  EXPECT_EQ(png.format(), "png");
  EXPECT_EQ(png.read().size(), viewer->View().size());
  EXPECT_TRUE(Boxes().empty());
  delete viewer;
}

// Every control can be reached by the keyboard and is named for screen readers.
TEST_F(RecordingWindowTest, ControlsAreNamedAndReachableByKeyboard) {
  const QString path = Data("k.txt", RecordingHeader() + SawtoothRows(1, 10));
  QString error;
  app::RecordingWindow* viewer =
      app::RecordingWindow::Open(path, dialogs_, errors_, QLocale::c(), nullptr, error);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->View().accessibleName(), "Recording plot");
  EXPECT_EQ(viewer->View().focusPolicy(), Qt::StrongFocus);
  for (const char* name : {"shownLabel", "cursorLabel", "notesLabel"}) {
    auto* label = viewer->findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_FALSE(label->accessibleName().isEmpty()) << name;
    EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus) << name;
  }
  QStringList shortcuts;
  for (QAction* action : viewer->findChildren<QAction*>()) {
    if (!action->shortcut().isEmpty())
      shortcuts << action->text() + "=" + action->shortcut().toString();
  }
  shortcuts.sort();
  EXPECT_EQ(shortcuts.join(", ").toStdString(),
            "Close=Ctrl+W, Export view...=Ctrl+E, Follow the end=End, Open recording...=Ctrl+O, "
            "Show all=Home, Zoom in=+, Zoom out=-");
  delete viewer;
}

}  // namespace
