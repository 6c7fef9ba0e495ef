#pragma once
// The recording viewer's plot: the picture of a recording over a stretch of
// its time axis, zoomed and panned on that axis with the wheel, a drag or
// the keys, with a cursor on the row nearest the mouse or moved by the keys.
// While the view shows the whole recording, or reaches its end, it follows
// rows as they arrive; zoomed or panned away from the end, it stays.
//
// Keys: Left / Right pan by an eighth, Page Up / Page Down by a whole view,
// + and - zoom (about the cursor while it is in view), Home shows all, End
// the end (and follows it), Shift+Left / Shift+Right move the cursor.

#include <QImage>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "viewer/LoadedRecording.h"
#include "viewer/RecordingPlot.h"

namespace viewer {

class RecordingView : public QWidget {
  Q_OBJECT
 public:
  // What the view does when rows arrive.
  enum class Follow {
    kAll,   // shows the whole recording, however long it grows
    kEnd,   // keeps its width and shows the end
    kStay,  // stays where it is
  };

  explicit RecordingView(const LoadedRecording& recording, QWidget* parent = nullptr);

  TimeSpan Span() const { return span_; }
  Follow Following() const { return follow_; }
  // The row under the cursor.
  std::optional<std::size_t> CursorRow() const { return cursorRow_; }

  void ShowAll();
  // The view's width at the end of the recording, following it.
  void ShowEnd();
  // Narrows (factor < 1) or widens the view about a moment, which stays where
  // it is on the screen; by default the cursor's when in view, else the middle.
  void ZoomBy(double factor, std::optional<double> aboutSeconds = std::nullopt);
  // Moves the view by a fraction of its width (positive: later).
  void PanBy(double fraction);
  // Shows a stretch of the axis, kept within the recording.
  void ShowSpan(TimeSpan span);
  // Puts the cursor on the row nearest the moment at `x` (widget pixels).
  void SetCursorAt(double x);
  // Moves the cursor by a pixel column or a row, whichever is more, `steps`
  // times (positive: later); the view follows it.
  void MoveCursorBy(int steps);

  // After the recording was refreshed: the view follows as its mode says.
  void RecordingChanged(DataFileReader::Change change);

  // The time at a widget x position, in seconds from the start.
  double SecondsAt(double x) const;

 signals:
  void spanChanged();
  void cursorChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetSpan(TimeSpan span, Follow follow);
  // The mode a span chosen by the user leaves the view in.
  Follow FollowFor(TimeSpan span) const;
  QRectF Area() const;
  std::optional<std::size_t> NearestRow(double seconds) const;
  void SetCursorRow(std::optional<std::size_t> row);

  const LoadedRecording& recording_;
  TimeSpan span_;
  Follow follow_ = Follow::kAll;
  std::optional<std::size_t> cursorRow_;
  // The picture without the cursor, drawn again only when the view or the
  // rows change.
  QImage picture_;
  bool pictureValid_ = false;
  // A drag: where it began and the span then.
  std::optional<double> dragStartX_;
  TimeSpan dragStartSpan_;
};

}  // namespace viewer
