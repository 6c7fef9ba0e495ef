/*
 * Drives the view with synthetic key, mouse and wheel events and checks which span of time it
 * shows, whether it follows new rows and where its cursor stands. The fixture writes a data file
 * of 1000 rows, has the recording read it and hands the outcome of Refresh to the view; appending
 * rows later takes the same path. Events are delivered by sendEvent, which returns after they are
 * handled, so each check sees the finished state.
 */
#include "viewer/RecordingView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "support/RecordingFiles.h"

namespace {

using Follow = viewer::RecordingView::Follow;
using test_support::AppendText;
using test_support::RecordingHeader;
using test_support::SawtoothRows;

class RecordingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.filePath("data.txt").toStdString();
    test_support::WriteText(path_, RecordingHeader() + SawtoothRows(1, 1000));
    // The recording is constructed before the file is written, so its rows come in with this
    // Refresh, which must follow WriteText.
    view_.RecordingChanged(recording_.Refresh());
    view_.resize(900, 400);
  }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&view_, &press);
  }
  void Mouse(QEvent::Type type, double x, Qt::MouseButtons buttons) {
    const QPointF at(x, 200);
    QMouseEvent event(type, at, view_.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view_, &event);
  }
  void Append(std::int64_t from, std::int64_t to) {
    AppendText(path_, SawtoothRows(from, to));
    view_.RecordingChanged(recording_.Refresh());
  }
  void ExpectSpan(double from, double to, Follow follow) {
    EXPECT_NEAR(view_.Span().from, from, 1e-6);
    EXPECT_NEAR(view_.Span().to, to, 1e-6);
    EXPECT_EQ(view_.Following(), follow);
  }

  // The order of these members matters: recording_ takes its path from folder_ and view_ is built
  // on recording_. Destruction runs backwards, so the folder and its file go last.
  QTemporaryDir folder_;
  std::string path_;
  viewer::LoadedRecording recording_{folder_.filePath("data.txt"), QLocale::c()};
  viewer::RecordingView view_{recording_};
};

TEST_F(RecordingViewTest, KeysZoomPanAndShowAll) {
  ExpectSpan(0, 1000, Follow::kAll);
  Key(Qt::Key_Plus);
  ExpectSpan(250, 750, Follow::kStay);
  // An arrow key pans by an eighth of the width: 500 / 8 = 62.5.
  Key(Qt::Key_Right);
  ExpectSpan(312.5, 812.5, Follow::kStay);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  ExpectSpan(187.5, 687.5, Follow::kStay);
  Key(Qt::Key_End);
  ExpectSpan(500, 1000, Follow::kEnd);
  Key(Qt::Key_PageUp);
  ExpectSpan(0, 500, Follow::kStay);
  Key(Qt::Key_PageUp);  // no further than the start
  ExpectSpan(0, 500, Follow::kStay);
  Key(Qt::Key_Minus);
  Key(Qt::Key_Minus);  // no wider than the whole
  ExpectSpan(0, 1000, Follow::kAll);
  // Halving 1000 eight times would give about 3.9, so the lower limit of 4 is reached well within
  // 20 presses.
  for (int i = 0; i < 20; ++i) Key(Qt::Key_Equal);
  EXPECT_NEAR(view_.Span().Width(), 4, 1e-9);  // four rows at least
  Key(Qt::Key_Home);
  ExpectSpan(0, 1000, Follow::kAll);
}

// Rows arriving: the whole recording stays in view, the end stays in view at
// the same width, and a view zoomed away from the end stays where it is.
TEST_F(RecordingViewTest, FollowsTheEndUnlessZoomedOrPannedAway) {
  Append(1001, 1500);
  ExpectSpan(0, 1500, Follow::kAll);
  Key(Qt::Key_Plus);
  ExpectSpan(375, 1125, Follow::kStay);
  Append(1501, 1600);
  ExpectSpan(375, 1125, Follow::kStay);
  Key(Qt::Key_End);
  // The width of 750 is kept and the end moved to the last row: 1600 - 750 = 850.
  ExpectSpan(850, 1600, Follow::kEnd);
  Append(1601, 1700);
  ExpectSpan(950, 1700, Follow::kEnd);
  Key(Qt::Key_Left);
  Append(1701, 1710);
  ExpectSpan(856.25, 1606.25, Follow::kStay);
}

TEST_F(RecordingViewTest, TheWheelZoomsAboutTheMouseAndADragPans) {
  const double x = 300;
  const double under = view_.SecondsAt(x);
  const QPointF at(x, 200);
  // A notch is 120 units of angle, so 240 makes two, each narrowing the span to 0.8 of its width:
  // 0.8 * 0.8 = 0.64.
  QWheelEvent wheel(at, view_.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view_, &wheel);
  EXPECT_NEAR(view_.Span().Width(), 1000 * 0.64, 1e-6);  // two notches
  EXPECT_NEAR(view_.SecondsAt(x), under, 1e-6);

  // Dividing the span by the seconds one pixel covers gives its width in pixels. Dragging 100
  // pixels left must therefore move the start later by 100 parts of that many.
  const double secondsPerPixel =
      view_.Span().Width() / (view_.SecondsAt(101) - view_.SecondsAt(100));
  const viewer::TimeSpan before = view_.Span();
  Mouse(QEvent::MouseButtonPress, 500, Qt::LeftButton);
  Mouse(QEvent::MouseMove, 400, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, 400, Qt::NoButton);
  EXPECT_NEAR(view_.Span().from - before.from, 100 * before.Width() / secondsPerPixel, 1e-6);
}

TEST_F(RecordingViewTest, TheCursorReadsTheNearestRowAndTheKeysMoveIt) {
  Mouse(QEvent::MouseMove, 450, Qt::NoButton);
  ASSERT_TRUE(view_.CursorRow().has_value());
  const double seconds = view_.SecondsAt(450);
  // Rows are one second apart and numbered from 1, so the nearest row's number is the time
  // rounded.
  EXPECT_EQ(recording_.Rows().Numbers()[*view_.CursorRow()], std::lround(seconds));

  Key(Qt::Key_End);
  Key(Qt::Key_Plus);
  Key(Qt::Key_Plus);
  Key(Qt::Key_Plus);  // 62.5 rows over some 800 pixels: a row per step
  const std::size_t row = *view_.CursorRow();
  // Shift makes the arrow move the cursor by a row instead of panning the view.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(*view_.CursorRow(), row + 2);
  // Moved out of view, the cursor takes the view with it.
  Key(Qt::Key_Home);
  Key(Qt::Key_Plus);
  for (int i = 0; i < 700; ++i) Key(Qt::Key_Right, Qt::ShiftModifier);
  const double at = recording_.RowSeconds(*view_.CursorRow());
  EXPECT_GE(at, view_.Span().from);
  EXPECT_LE(at, view_.Span().to);
  // Zooming in once from the whole left the start at 250, so a later start proves that the view
  // moved along with the cursor.
  EXPECT_GT(view_.Span().from, 250);
}

}  // namespace
