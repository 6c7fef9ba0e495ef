/*
 * Keeps one visible span of a recording and turns mouse, wheel and key input into changes of it.
 * User moves reach SetSpan, mostly through ShowSpan, which also picks the follow mode; SetSpan
 * clamps the span, marks the cached picture stale and signals. Painting redraws that picture only
 * when it is stale or its size is wrong, then lays the cursor and focus frame on top.
 * RecordingChanged must be called after the rows change, as it drops an outdated cursor and
 * reapplies the follow mode.
 */
#include "viewer/RecordingView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "viewer/ColumnSummary.h"

namespace viewer {

namespace {

constexpr double kPanFraction = 0.125;
// Applied once per notch as a power: two notches give 0.8 × 0.8 = 0.64 of the width.
constexpr double kWheelZoom = 0.8;  // a wheel notch narrows the view to 80 %
constexpr double kKeyZoom = 0.5;

}  // namespace

// The recording is held by reference and must outlive the view.
RecordingView::RecordingView(const LoadedRecording& recording, QWidget* parent)
    : QWidget(parent), recording_(recording), span_(WholeSpan(recording)) {
  setFocusPolicy(Qt::StrongFocus);
  // Move events must arrive with no button held, since the cursor follows the bare mouse.
  setMouseTracking(true);
  // Qt skips clearing the background, so paintEvent has to cover the whole widget with its
  // picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
  setAccessibleName(QStringLiteral("Recording plot"));
  setAccessibleDescription(QStringLiteral(
      "Volts against time. Left and Right pan, Page Up and Page Down pan a whole view, plus and "
      "minus zoom, Home shows all, End follows the end, Shift+Left and Shift+Right move the "
      "cursor."));
}

// Built from the same span and options as the painted picture, so mouse positions match what is on
// screen.
QRectF RecordingView::Area() const {
  return RecordingPlot(recording_, {span_, std::nullopt, false}).PlotArea(QSizeF(size()));
}

double RecordingView::SecondsAt(double x) const {
  const QRectF area = Area();
  return span_.from + (x - area.left()) / area.width() * span_.Width();
}

// Expects a span already clamped. The 1e-9 s tolerance absorbs rounding in from + width, which
// could otherwise miss the end and stop the following.
RecordingView::Follow RecordingView::FollowFor(TimeSpan span) const {
  const TimeSpan whole = WholeSpan(recording_);
  if (span.from <= whole.from + 1e-9 && span.to >= whole.to - 1e-9) return Follow::kAll;
  if (span.to >= whole.to - 1e-9) return Follow::kEnd;
  return Follow::kStay;
}

void RecordingView::SetSpan(TimeSpan span, Follow follow) {
  const TimeSpan whole = WholeSpan(recording_);
  // The inner min keeps the lower bound from exceeding the upper for very short recordings, as
  // std::clamp requires. The width is settled first, so that whole.to - width can't fall before
  // whole.from.
  const double width =
      std::clamp(span.Width(), std::min(NarrowestSpan(recording_), whole.Width()), whole.Width());
  const double from = std::clamp(span.from, whole.from, whole.to - width);
  const TimeSpan kept{from, from + width};
  // Set before the early return, because the mode may change while the span stays the same.
  follow_ = follow;
  if (kept.from == span_.from && kept.to == span_.to) return;
  span_ = kept;
  pictureValid_ = false;
  update();
  emit spanChanged();
}

// The mode is judged on the clamped span, not the requested one: over 0 to 100 s, a request for
// -10 to 90 becomes 0 to 100 and so follows everything.
void RecordingView::ShowSpan(TimeSpan span) {
  const TimeSpan whole = WholeSpan(recording_);
  const double width =
      std::clamp(span.Width(), std::min(NarrowestSpan(recording_), whole.Width()), whole.Width());
  const double from = std::clamp(span.from, whole.from, whole.to - width);
  SetSpan(span, FollowFor({from, from + width}));
}

void RecordingView::ShowAll() {
  SetSpan(WholeSpan(recording_), Follow::kAll);
}

void RecordingView::ShowEnd() {
  const TimeSpan whole = WholeSpan(recording_);
  SetSpan({whole.to - span_.Width(), whole.to}, Follow::kEnd);
  // At full width, kEnd would hold the width fixed as rows arrive; kAll lets it grow.
  if (span_.Width() >= whole.Width()) follow_ = Follow::kAll;
}

void RecordingView::ZoomBy(double factor, std::optional<double> aboutSeconds) {
  if (!aboutSeconds) {
    const bool cursorShown = cursorRow_ && recording_.RowSeconds(*cursorRow_) >= span_.from &&
                             recording_.RowSeconds(*cursorRow_) <= span_.to;
    aboutSeconds = cursorShown ? recording_.RowSeconds(*cursorRow_) : (span_.from + span_.to) / 2;
  }
  const double about = *aboutSeconds;
  // Both distances from the moment scale alike, keeping its relative place: 0 to 100 s about 25 by
  // 0.8 gives 5 to 85, with 25 still a quarter of the way across.
  ShowSpan({about - (about - span_.from) * factor, about + (span_.to - about) * factor});
}

void RecordingView::PanBy(double fraction) {
  const double shift = span_.Width() * fraction;
  ShowSpan({span_.from + shift, span_.to + shift});
}

void RecordingView::RecordingChanged(DataFileReader::Change change) {
  if (change == DataFileReader::Change::kNone) return;
  // After a reread the old index may stand for a different row.
  if (change == DataFileReader::Change::kReread) cursorRow_.reset();
  if (cursorRow_ && *cursorRow_ >= recording_.Rows().Size()) cursorRow_.reset();
  // New rows can change the picture even where SetSpan finds the span unchanged and returns early,
  // hence this and the update() below.
  pictureValid_ = false;
  const TimeSpan whole = WholeSpan(recording_);
  switch (follow_) {
    case Follow::kAll:
      SetSpan(whole, Follow::kAll);
      break;
    case Follow::kEnd:
      SetSpan({whole.to - span_.Width(), whole.to}, Follow::kEnd);
      break;
    case Follow::kStay:
      // Passed through SetSpan to clamp it again, in case the recording became shorter.
      SetSpan(span_, Follow::kStay);
      break;
  }
  update();
  emit cursorChanged();
  emit spanChanged();
}

// Moments outside the recording give its first or last row, and a tie goes to the earlier one.
// Empty only when there are no rows, which lets MoveCursorBy dereference the result after its own
// check.
std::optional<std::size_t> RecordingView::NearestRow(double seconds) const {
  const Recording& rows = recording_.Rows();
  if (rows.Empty()) return std::nullopt;
  const std::size_t after = FirstRowAtOrAfter(rows, recording_.SecondsPerRow(), seconds);
  if (after == 0) return 0;
  if (after == rows.Size()) return after - 1;
  const double later = recording_.RowSeconds(after) - seconds;
  const double earlier = seconds - recording_.RowSeconds(after - 1);
  return earlier <= later ? after - 1 : after;
}

void RecordingView::SetCursorRow(std::optional<std::size_t> row) {
  if (row == cursorRow_) return;
  cursorRow_ = row;
  update();
  emit cursorChanged();
}

void RecordingView::SetCursorAt(double x) {
  const QRectF area = Area();
  SetCursorRow(NearestRow(SecondsAt(std::clamp(x, area.left(), area.right()))));
}

void RecordingView::MoveCursorBy(int steps) {
  const Recording& rows = recording_.Rows();
  if (rows.Empty() || steps == 0) return;
  const bool cursorShown = cursorRow_ && recording_.RowSeconds(*cursorRow_) >= span_.from &&
                           recording_.RowSeconds(*cursorRow_) <= span_.to;
  std::size_t row = 0;
  if (!cursorShown) {
    // The first step puts it on the first or last row in view.
    const ShownRows shown = RowsIn(recording_, span_);
    row = shown.Count() == 0 ? *NearestRow(span_.from) : steps > 0 ? shown.first : shown.end - 1;
  } else {
    // Seconds per pixel column: 3600 s across 900 pixels makes a step 4 s, or four rows at one row
    // per second.
    const double column = span_.Width() / std::max(1.0, Area().width());
    const double target = recording_.RowSeconds(*cursorRow_) + steps * column;
    row = *NearestRow(target);
    // With rows wider apart than a column, the nearest row can be the current one again, so the
    // move falls back to whole rows, stopping at the last.
    if (steps > 0 && row <= *cursorRow_) row = std::min(*cursorRow_ + steps, rows.Size() - 1);
    if (steps < 0 && row >= *cursorRow_) {
      // The index is unsigned, so the comparison guards against wrapping below row 0.
      row = *cursorRow_ >= static_cast<std::size_t>(-steps) ? *cursorRow_ + steps : 0;
    }
  }
  SetCursorRow(row);
  // The view follows the cursor out of its edges.
  const double at = recording_.RowSeconds(row);
  if (at < span_.from) ShowSpan({at, at + span_.Width()});
  if (at > span_.to) ShowSpan({at - span_.Width(), at});
}

void RecordingView::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The image is measured in device pixels, so moving to a screen with another ratio also forces a
  // redraw.
  if (!pictureValid_ || picture_.size() != size() * ratio) {
    picture_ = PlotImage(recording_, {span_, std::nullopt, false}, size(), ratio);
    pictureValid_ = true;
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), picture_);
  if (cursorRow_) {
    RecordingPlot(recording_, {span_, std::nullopt, false})
        .PaintCursor(painter, QSizeF(size()), *cursorRow_);
  }
  if (hasFocus()) {
    const QRectF area = Area();
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(area.adjusted(-3.5, -3.5, 3.5, 3.5));
  }
}

void RecordingView::resizeEvent(QResizeEvent*) {
  pictureValid_ = false;
}

void RecordingView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Qt reports 120 units for a standard notch; finer devices send fractions, which the power
  // handles smoothly.
  const double notches = delta.y() / 120.0;
  const double sideways = delta.x() / 120.0;
  if (notches != 0 && !(event->modifiers() & Qt::ShiftModifier)) {
    ZoomBy(std::pow(kWheelZoom, notches), SecondsAt(event->position().x()));
  } else if (sideways != 0 || notches != 0) {
    // Negated so that a positive delta pans to earlier times. With Shift held, a vertical wheel
    // pans too.
    PanBy(-(sideways != 0 ? sideways : notches) * kPanFraction);
  }
  event->accept();
}

void RecordingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragStartX_ = event->position().x();
  dragStartSpan_ = span_;
  setCursor(Qt::ClosedHandCursor);
}

void RecordingView::mouseMoveEvent(QMouseEvent* event) {
  if (dragStartX_ && (event->buttons() & Qt::LeftButton)) {
    // Measured from where the drag began rather than from the last event, so clamping at an edge
    // doesn't accumulate and the grabbed point returns under the mouse.
    const double shift =
        (*dragStartX_ - event->position().x()) / Area().width() * dragStartSpan_.Width();
    ShowSpan({dragStartSpan_.from + shift, dragStartSpan_.to + shift});
  }
  // Comes after the pan, since the row under the mouse depends on the new span.
  SetCursorAt(event->position().x());
}

void RecordingView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragStartX_.reset();
  unsetCursor();
}

void RecordingView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Left:
      shift ? MoveCursorBy(-1) : PanBy(-kPanFraction);
      break;
    case Qt::Key_Right:
      shift ? MoveCursorBy(1) : PanBy(kPanFraction);
      break;
    case Qt::Key_PageUp:
      PanBy(-1);
      break;
    case Qt::Key_PageDown:
      PanBy(1);
      break;
    case Qt::Key_Plus:
    // Plus shares a key with equals on many layouts, so zooming in works without Shift.
    case Qt::Key_Equal:
      ZoomBy(kKeyZoom);
      break;
    case Qt::Key_Minus:
      ZoomBy(1 / kKeyZoom);
      break;
    case Qt::Key_Home:
      ShowAll();
      break;
    case Qt::Key_End:
      ShowEnd();
      break;
    default:
      QWidget::keyPressEvent(event);
      // Returns before accept(), leaving unhandled keys to the base class.
      return;
  }
  event->accept();
}

}  // namespace viewer
