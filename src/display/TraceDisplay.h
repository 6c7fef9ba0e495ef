#pragma once
// The trace picture: the grid picture, the yellow polyline through the
// leading Points and, while recording, the red label. The trace panel paints
// them straight onto the screen; the back buffer, the picture a file gets,
// is composed only when asked for.

#include <QDateTime>
#include <QFrame>
#include <QLocale>
#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "acquisition/TracePoints.h"
#include "display/TraceCursors.h"
#include "display/TraceZoom.h"

class QPainter;

namespace display {

class TraceView {
 public:
  static constexpr int kWidth = 344;
  static constexpr int kHeight = 303;

  // Makes the pen and the label; the grid and the back buffer are a black
  // picture of the trace area's size until LoadGrid succeeds.
  TraceView();

  // Loads the grid picture from the first of `candidates` that exists (the
  // first one names the failure when none does); the back buffer takes its
  // size and content. Raises ui::AppError with "Cannot open file "<full
  // path>". <reason>" or "Bitmap image is not valid" and keeps the black
  // picture, so traces still show.
  void LoadGrid(const QStringList& candidates);

  // The points the next frame joins.
  acquisition::TracePoints& Trace() { return trace_; }
  const acquisition::TracePoints& Trace() const { return trace_; }

  // Composes one frame from the grid, Points[0 .. PointCount-1] and, when
  // `showRecordingLabel`, the label; draws nothing (see BackBuffer).
  // Allocates no pictures. Ends a notice.
  void RenderTrace(bool showRecordingLabel);

  // Draws the polyline and the label of the frame last composed on
  // `painter`, in the trace area's coordinates whatever the device's pixel
  // ratio: the polyline with the cosmetic one-pixel pen, so one device pixel
  // wide, and `label` (a RecordingLabel for that ratio) when the frame has one.
  void DrawTrace(QPainter& painter, const QImage& label) const;

  // The vertices of the frame last composed, in the picture's pixels, and
  // whether it had the label.
  const QPoint* Polyline() const { return polyline_.data(); }
  int PolylineCount() const { return polylineCount_; }
  bool LabelShown() const { return labelShown_; }

  // A short line saying why no instrument is connected. Until the next frame
  // is composed the trace area shows the grid with this line centred on it;
  // it is never drawn into the back buffer, so no saved picture holds it.
  void ShowNotice(const QString& text) { notice_ = text; }
  // While a single shot waits for a frame in which the trigger is found, the
  // trace area says "Waiting for trigger" over the last frame; like the
  // notice, it is never drawn into the back buffer.
  void ShowWaitingForTrigger(bool waiting) { waitingForTrigger_ = waiting; }
  bool WaitingForTrigger() const { return waitingForTrigger_; }
  const QString& Notice() const { return notice_; }
  const QImage& Grid() const { return grid_; }

  // The frame last composed (the grid before the first one), as a picture:
  // drawn when asked for, as the screen shows frames without it.
  const QImage& BackBuffer() const;
  // Whether a frame has been composed yet.
  bool Rendered() const { return rendered_; }

  // Writes the back buffer to `path` as a 24-bit BMP, or as PNG when the
  // name ends in ".png" (in any letter case). Raises ui::AppError with
  // "Cannot create file "<full path>". <reason>" when the file cannot be made,
  // and the I/O error of a locked file, leaving it as it was, when another
  // writer holds it.
  void SaveBackBuffer(const QString& path) const;

 private:
  acquisition::TracePoints trace_;
  QImage grid_;        // RGB32
  // RGB32, same size and layout as grid_; stale until asked for after a frame.
  mutable QImage backBuffer_;
  mutable bool backBufferStale_ = false;
  QImage label_;       // "Recording", red on its opaque black box
  QPen tracePen_;
  // The vertices of the frame last composed, in Qt's type, and whether it
  // had the label.
  std::array<QPoint, acquisition::kPointCapacity> polyline_;
  int polylineCount_ = 0;
  bool labelShown_ = false;
  bool rendered_ = false;
  bool waitingForTrigger_ = false;
  QString notice_;
};

// The "Recording" label at `ratio` device pixels per pixel: the font's full
// cell as an opaque black box, the letters in red without smoothing, drawn at
// the device's resolution.
QImage RecordingLabel(qreal ratio);

// Where "grid.bmp" is looked for, in order: the current directory, the
// executable's directory, then the installed data folder found from the
// executable's (share/tarvix beside its bin/, so a moved prefix still works).
// Full absolute paths.
QStringList GridFileCandidates();

// Writes `bytes` as the whole of the file at `path`, named by its full path
// (see files::WriteWholeFile, whose errors it raises).
void WriteWholeFile(const QString& path, const QByteArray& bytes);

// Writes `picture` to `path` as a 24-bit BMP, or as PNG when the name ends in
// ".png" (in any letter case), as TraceView::SaveBackBuffer does.
void SavePicture(const QImage& picture, const QString& path);

// `picture` of a trace area with `caption` written in white on black in its
// bottom left-hand corner, below the graticule.
QImage CaptionedPicture(QImage picture, const QString& caption);

// What a picture was taken at, for its corner: "10ms/DIV  0,3 V/DIV  <date
// and time>", the time base and the divider's scale as their buttons say.
QString PictureCaption(const QString& timeBase, std::int32_t dividerFactor, const QDateTime& taken,
                       const QLocale& locale);

// The main window's picture area: a raised one-pixel bevel panel that shows
// its plain face until the view has composed a frame, and the back buffer
// from then on, whenever it is exposed; while the view has a notice, the grid
// with the notice instead. On a screen whose device pixel ratio is not 1 it
// shows the frame drawn again at the screen's resolution: the grid scaled
// without smoothing, the trace and the label sharp. Larger than the grid
// picture, it draws the graticule and the trace again at its own size (see
// TraceGeometry), the label in the same place from the right-hand edge.
class TracePanel : public QFrame {
  Q_OBJECT
 public:
  explicit TracePanel(const TraceView& view, QWidget* parent = nullptr);

  // What the panel shows now, at one pixel per pixel, with `caption` (when
  // not empty) written in its bottom left-hand corner below the graticule.
  QImage Picture(const QString& caption = {});

  // The cursors: shown over the trace (never in the back buffer), dragged
  // with the mouse, chosen with the keys 1 to 4 and moved with the arrow
  // keys (Shift: ten steps) while the panel has the focus, which it takes
  // while they are shown.
  const TraceCursors& Cursors() const { return cursors_; }
  void ShowCursors(bool shown);
  void MoveCursor(Cursor cursor, double place);
  // The time per sample and the divider's factor the trace is read at.
  void SetScale(double secondsPerSample, std::int32_t factor);
  // How the cursors' values are written beside them: a value and its unit.
  void SetQuantityText(std::function<QString(double, const QString&)> text) {
    quantityText_ = std::move(text);
  }
  // What the cursors read over the trace shown.
  CursorReadout ReadCursors() const;

  // The frame the trace was drawn from (its sample entries, the first
  // `decodedCount` decoded, and where the trace starts), which zoom and pan
  // show while it is held; the owner keeps it unchanged until the next call.
  // Each frame is shown as the trace shows it.
  void SetFrame(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                std::size_t start);
  // While held (OFF, or after a single shot), the wheel or + and - zoom the
  // time axis, dragging or the arrow keys (with the cursors hidden) pan, and
  // Home goes back to the trace's own view; no longer held, the view goes back.
  void SetHeld(bool held);
  const TraceZoom& Zoom() const { return zoom_; }
  // Which part of the frame is shown, while zoomed or panned; else empty.
  QString ZoomLine() const;

 signals:
  // The cursors were shown, hidden or moved, or what they read over changed.
  void cursorsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool ZoomShown() const { return held_ && !frame_.empty() && zoom_.Zoomed(); }
  void PaintZoomed(QPainter& painter);
  // The view of the frame moved: shown again, said, and read by the cursors.
  void ViewMoved();
  void TakeFocusWhenUseful();
  void PaintCursors(QPainter& painter);
  // Whether the panel is drawn at its own size rather than from the back buffer.
  bool DrawnAtSize() const;
  void PaintAtSize(QPainter& painter);
  void PaintNotice();
  void PaintWaitingForTrigger(QPainter& painter);
  // The grid picture at `ratio` device pixels per pixel, made again only
  // when the grid or the ratio changed, with the label for that ratio.
  const QPixmap& ScreenGrid(qreal ratio);

  const TraceView& view_;
  QPixmap screenGrid_;
  qint64 screenGridSource_ = 0;  // the cache key of the grid it holds
  QImage screenLabel_;
  // The graticule drawn at the panel's size and the screen's ratio.
  QImage sizedGrid_;
  TraceCursors cursors_;
  std::optional<Cursor> dragged_;
  double secondsPerSample_ = 0;
  std::int32_t factor_ = 1;
  std::function<QString(double, const QString&)> quantityText_;
  std::span<const std::uint8_t> frame_;
  TraceZoom zoom_;
  bool held_ = false;
  std::optional<QPointF> panFrom_;
  double panFirst_ = 0;
};

}  // namespace display
