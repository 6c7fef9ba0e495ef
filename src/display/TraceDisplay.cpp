/*
 * Keeps the latest frame as a polyline over a grid, paints it on the panel and writes it out as a
 * picture. RenderTrace stores the vertices, and the view's own picture is composed from them only
 * when BackBuffer is called. The panel reads the view at each paint and picks one of several ways
 * to draw it: notice, zoomed, resized, bare or one to one. Mouse and keys change the cursors and
 * the zoom, which the panel holds itself, and it then repaints and signals the new readings. A
 * grid that can't be read or a picture that can't be encoded is thrown as ui::AppError.
 */
#include "display/TraceDisplay.h"

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <cstring>

#include "display/TraceGeometry.h"
#include "files/IoError.h"
#include "files/OutputFile.h"
#include "ui/ErrorBox.h"

namespace display {

namespace {

// Windows colour values 0x00BBGGRR of the pen and the label.
constexpr QRgb kTraceYellow = qRgb(255, 255, 0);  // 0x0000FFFF
constexpr QRgb kLabelRed = qRgb(255, 0, 0);       // 0x000000FF
constexpr QRgb kLabelBox = qRgb(0, 0, 0);
constexpr QPoint kLabelTopLeft{260, 2};
const char* const kLabelText = "Recording";

QImage ReadGrid(const QStringList& candidates) {
  // The first candidate that exists; the first one names the failure when none does.
  QString path = candidates.value(0);
  // The order of the candidates is their priority, and the search stops at the first hit even if
  // that file later proves unreadable.
  for (const QString& candidate : candidates) {
    if (QFileInfo::exists(candidate)) {
      path = candidate;
      break;
    }
  }
  const QString fullPath = QFileInfo(path).absoluteFilePath();
  QFile file(fullPath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ui::AppError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath, file.errorString()));
  }
  QImageReader reader(&file, "bmp");
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    throw ui::AppError(QStringLiteral("Bitmap image is not valid"));
  }
  // BackBuffer copies the grid's bytes as one block, so the grid must have the same pixel format
  // as the back buffer.
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Drawn once per ratio, as the text would be drawn each frame.
QImage RecordingLabel(qreal ratio) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  const QString text = QString::fromLatin1(kLabelText);
  const QSize size(metrics.horizontalAdvance(text), metrics.height());
  // The text is measured in logical pixels and the image made in device pixels. At ratio 2 a label
  // measuring 50 by 13 becomes 100 by 26 pixels, and the ratio set on the image lets the same
  // drawing coordinates serve.
  QImage label((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
  label.setDevicePixelRatio(ratio);
  label.fill(kLabelBox);
  QPainter painter(&label);
  painter.setFont(font);
  painter.setPen(QColor(kLabelRed));
  painter.drawText(0, metrics.ascent(), text);
  return label;
}

TraceView::TraceView()
    : grid_(kWidth, kHeight, QImage::Format_RGB32),
      label_(RecordingLabel(1)),
      tracePen_(QColor(kTraceYellow), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin) {
  // A missing decoration must not disable the instrument: without a grid
  // picture the trace is drawn on black.
  grid_.fill(Qt::black);
  backBuffer_ = grid_.copy();
  // A cosmetic pen keeps its width whatever scale the painter has.
  tracePen_.setCosmetic(true);
}

void TraceView::LoadGrid(const QStringList& candidates) {
  grid_ = ReadGrid(candidates);
  // Until the next frame the back buffer holds the bare grid.
  backBuffer_ = grid_.copy();
  backBufferStale_ = false;
  // Dropping the old vertices and label along with the old grid keeps them from being drawn over
  // the new one before the next RenderTrace.
  polylineCount_ = 0;
  labelShown_ = false;
}

// Only the vertices are kept: the panel paints them straight onto the screen,
// and the back buffer is composed when it is asked for (a saved picture).
void TraceView::RenderTrace(bool showRecordingLabel) {
  // A negative count becomes an empty line, and a count above the capacity is cut to it before the
  // copy loop runs.
  polylineCount_ = std::clamp<std::int32_t>(trace_.PointCount, 0, acquisition::kPointCapacity);
  for (int i = 0; i < polylineCount_; ++i) {
    polyline_[i] = QPoint(trace_.Points[i].x, trace_.Points[i].y);
  }
  labelShown_ = showRecordingLabel;
  backBufferStale_ = true;
  rendered_ = true;
  // The panel shows a notice in preference to everything else, so a new frame has to clear it to
  // become visible.
  notice_.clear();
}

// The picture is composed at most once per frame: the first call after RenderTrace does the work
// and clears the flag, and further calls return the same image. The label used here is the one
// made at ratio 1, since the picture is in plain pixels.
const QImage& TraceView::BackBuffer() const {
  if (backBufferStale_) {
    // The whole grid replaces the previous frame, trace and label included.
    // Both pictures are RGB32 of one size, so this is a plain block copy.
    std::memcpy(backBuffer_.bits(), grid_.constBits(),
                static_cast<std::size_t>(grid_.sizeInBytes()));
    QPainter painter(&backBuffer_);
    DrawTrace(painter, label_);
    backBufferStale_ = false;
  }
  return backBuffer_;
}

void TraceView::DrawTrace(QPainter& painter, const QImage& label) const {
  // A line needs two vertices. The label doesn't depend on this and appears even over an empty
  // trace. The caller passes the label, because the screen needs one at its own pixel ratio and
  // the back buffer one at ratio 1.
  if (polylineCount_ >= 2) {
    painter.setPen(tracePen_);
    painter.drawPolyline(polyline_.data(), polylineCount_);
  }
  if (labelShown_) painter.drawImage(kLabelTopLeft, label);
}

void TraceView::SaveBackBuffer(const QString& path) const {
  SavePicture(BackBuffer(), path);
}

void SavePicture(const QImage& picture, const QString& path) {
  const QString fullPath = QFileInfo(path).absoluteFilePath();
  // "a.PNG" is written as PNG, while a name with another ending, or none, gets BMP data.
  const char* format =
      fullPath.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? "png" : "bmp";
  // Encode first, so a picture that cannot be encoded leaves the file untouched.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter encoder(&buffer, format);
  if (!encoder.write(picture)) {
    throw ui::AppError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(fullPath, encoder.errorString()));
  }
  WriteWholeFile(fullPath, bytes);
}

void WriteWholeFile(const QString& path, const QByteArray& bytes) {
  // The path is made absolute and then turned from QString into the file system's own byte
  // encoding.
  files::WriteWholeFile(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(),
                        bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ReadGrid takes the first of these that exists, so a grid.bmp in the current directory overrides
// the one beside the executable, and that one overrides the data directory given relative to the
// binary. If none exists, the error names the current directory's path.
QStringList GridFileCandidates() {
  const QString name = QStringLiteral("grid.bmp");
  const QDir executable(QCoreApplication::applicationDirPath());
  return {QDir::current().absoluteFilePath(name), executable.absoluteFilePath(name),
          QDir::cleanPath(
              executable.absoluteFilePath(QStringLiteral(TARVIX_DATA_FROM_BINARY "/") + name))};
}

TracePanel::TracePanel(const TraceView& view, QWidget* parent) : QFrame(parent), view_(view) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setMinimumSize(TraceView::kWidth, TraceView::kHeight);
  resize(TraceView::kWidth, TraceView::kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Every paint covers the whole panel, so the window need not paint what
  // lies beneath it first: a frame repaints this panel alone.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// True when the panel is anything but the view's own size. Only at exactly that size is the loaded
// grid picture used, with the vertices as pixel coordinates. At another size the graticule is
// drawn to fit.
bool TracePanel::DrawnAtSize() const {
  return size() != QSize(TraceView::kWidth, TraceView::kHeight);
}

// The order of the cases matters: a notice replaces everything, cursors and trigger message
// included, and zoom goes before the size check because it draws at whatever size the panel has.
// Each case must cover the whole panel, since the constructor promises an opaque paint and old
// pixels would otherwise remain.
void TracePanel::paintEvent(QPaintEvent* event) {
  if (!view_.Notice().isEmpty()) {
    PaintNotice();
    return;
  }
  if (view_.Rendered() && ZoomShown()) {
    QPainter painter(this);
    PaintZoomed(painter);
  } else if (view_.Rendered() && DrawnAtSize()) {
    QPainter painter(this);
    PaintAtSize(painter);
  } else if (!view_.Rendered()) {
    // The plain face with its bevel.
    QPainter(this).fillRect(rect(), palette().window());
    // The temporary painter above ended with its statement, so the frame can open its own on the
    // same widget.
    QFrame::paintEvent(event);
  } else {
    QPainter painter(this);
    const qreal ratio = devicePixelRatio();
    // Grid and trace straight onto the screen: no picture copied per frame.
    painter.drawPixmap(0, 0, ScreenGrid(ratio));
    // ScreenGrid has to come first, as it also renews screenLabel_ when the grid or the ratio
    // changes.
    view_.DrawTrace(painter, screenLabel_);
  }
  if (view_.WaitingForTrigger() || cursors_.Shown()) {
    // The painters of the cases above are out of scope by now, and a widget takes only one active
    // painter at a time. The trigger message goes last and so lies on top of the cursors.
    QPainter painter(this);
    if (cursors_.Shown() && view_.Rendered()) PaintCursors(painter);
    if (view_.WaitingForTrigger()) PaintWaitingForTrigger(painter);
  }
}

void TracePanel::ShowCursors(bool shown) {
  cursors_.SetShown(shown);
  TakeFocusWhenUseful();
  if (shown) setFocus(Qt::OtherFocusReason);
  update();
  emit cursorsChanged();
}

// The panel takes the keyboard's focus while keys do something on it.
void TracePanel::TakeFocusWhenUseful() {
  // Focus is wanted in two cases: cursors are shown, or a held frame has samples to zoom and pan.
  // Whatever changes one of these conditions must call this again, as ShowCursors, SetFrame and
  // SetHeld do.
  const Qt::FocusPolicy wanted =
      cursors_.Shown() || (held_ && !frame_.empty()) ? Qt::StrongFocus : Qt::NoFocus;
  if (focusPolicy() != wanted) setFocusPolicy(wanted);
}

void TracePanel::SetFrame(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                          std::size_t start) {
  // Read before Hold, which may change the view. If the old picture was zoomed, it must be
  // repainted and its description renewed even when the new frame no longer shows a zoom.
  const bool wasZoomed = ZoomShown();
  frame_ = samples;
  // The count is limited to the samples really given, so the zoom can't reach past the end of the
  // frame.
  zoom_.Hold(std::min(decodedCount, samples.size()), start);
  TakeFocusWhenUseful();
  if (wasZoomed) ViewMoved();
}

void TracePanel::SetHeld(bool held) {
  if (held_ == held) return;
  // Taken before held_ and the zoom change, so that leaving a zoomed view still triggers the
  // repaint that removes it.
  const bool wasZoomed = ZoomShown();
  held_ = held;
  if (!held) zoom_.Reset();
  TakeFocusWhenUseful();
  if (wasZoomed) ViewMoved();
}

// To be called after each change of the zoom. The accessible description becomes empty when no
// zoom is shown, and the cursors are announced as changed because their readings depend on the
// part of the frame under them.
void TracePanel::ViewMoved() {
  setAccessibleDescription(ZoomLine());
  update();
  if (cursors_.Shown()) emit cursorsChanged();
}

QString TracePanel::ZoomLine() const {
  if (!ZoomShown()) return {};
  const auto first = static_cast<long long>(zoom_.First());
  // The end is exclusive, hence the minus one: from 100 with a span of 160 the line reads "Samples
  // 100 to 259". The magnification is the unzoomed span over the present one, so half that span
  // reads ×2.
  const auto last = static_cast<long long>(zoom_.First() + zoom_.Span()) - 1;
  return QStringLiteral("Samples %1 to %2 of %3, \u00d7%4")
      .arg(first)
      .arg(last)
      .arg(zoom_.DecodedCount())
      .arg(TraceZoom::kOwnSpan / zoom_.Span(), 0, 'g', 3);
}

void TracePanel::wheelEvent(QWheelEvent* event) {
  if (!held_ || frame_.empty() || event->angleDelta().y() == 0) {
    QFrame::wheelEvent(event);
    return;
  }
  const QRect graticule = Graticule(size());
  // The pointer's place as a fraction of the graticule's width, the point to zoom about. Over the
  // margins it falls below 0 or above 1, so it is clamped to the nearer edge below.
  const double at = (event->position().x() - graticule.left()) / graticule.width();
  // Only the wheel's direction counts: one event doubles or halves the magnification however far
  // the wheel turned.
  zoom_.ZoomAbout(std::clamp(at, 0.0, 1.0), event->angleDelta().y() > 0 ? 2.0 : 0.5,
                  graticule.width());
  ViewMoved();
}

// The samples of the part of the frame shown, each through its place, the
// part shown said at the top.
void TracePanel::PaintZoomed(QPainter& painter) {
  const QRect graticule = Graticule(size());
  painter.fillRect(rect(), Qt::black);
  DrawGraticule(painter, graticule);
  const double first = zoom_.First();
  const double span = zoom_.Span();
  // Pixels per sample: 640 pixels over a span of 160 give 4.
  const double across = graticule.width() / span;
  // The range takes in extra samples at both ends where the frame has them, so the line runs on to
  // the edges instead of stopping short. With first 100 and span 160 it is 99 to 261, cut at the
  // last decoded sample.
  const auto from = static_cast<std::size_t>(std::max(std::floor(first) - 1, 0.0));
  const auto to = std::min(static_cast<std::size_t>(std::ceil(first + span)) + 1,
                           zoom_.DecodedCount() > 0 ? zoom_.DecodedCount() - 1 : 0);
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(to - from + 1));
  for (std::size_t s = from; s <= to && s < frame_.size(); ++s) {
    // The "+ 1" is the same offset of one place that TraceCursors::LineAt uses, and the vertical
    // scale is its 256 values too. Without that match, the cursors would stand beside the samples
    // they read.
    line.append(QPointF(graticule.left() + (static_cast<double>(s) - first + 1) * across,
                        graticule.top() + frame_[s] * graticule.height() / 256.0));
  }
  painter.save();
  // The extra samples at the ends fall outside the graticule, and the clip keeps them off the
  // margins. It is lifted again before the text, whose box is placed from the panel's corner and
  // not the graticule's.
  painter.setClipRect(graticule.adjusted(1, 1, 0, 0));
  QPen pen(QColor(kTraceYellow), 1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawPolyline(line);
  painter.restore();
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QString text = ZoomLine();
  const QRect box(12, 2, metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
  painter.fillRect(box, Qt::black);
  painter.setPen(QColor(0, 255, 0));
  painter.drawText(box, Qt::AlignCenter, text);
}

// Moving a cursor also chooses it, so the arrow keys then act on the same one. The place is
// clamped in TraceCursors::Move, and the signal goes out even if the clamp left the cursor where
// it was.
void TracePanel::MoveCursor(Cursor cursor, double place) {
  cursors_.Choose(cursor);
  cursors_.Move(cursor, place);
  update();
  emit cursorsChanged();
}

void TracePanel::SetScale(double secondsPerSample, std::int32_t factor) {
  // An unchanged scale returns at once, so repeated calls with the same values cause no repaint
  // and no signal.
  if (secondsPerSample == secondsPerSample_ && factor == factor_) return;
  secondsPerSample_ = secondsPerSample;
  factor_ = factor;
  if (cursors_.Shown()) {
    update();
    emit cursorsChanged();
  }
}

// Reads the cursors against what is on the screen. Zoomed, it samples the frame at the 320 places
// across the part shown. Otherwise it recovers sample values from the polyline's vertices.
CursorReadout TracePanel::ReadCursors() const {
  if (ZoomShown()) {
    // The cursors' places across the part shown: the times from the
    // trace's own start, the voltages of the samples under them.
    std::array<std::uint8_t, 320> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // With first 100 and span 160, place 160 falls on sample 100 + 160 * 160 / 320 = 180.
      const double sample = zoom_.First() + static_cast<double>(i) * zoom_.Span() / 320.0;
      const auto at = std::min(static_cast<std::size_t>(std::lround(std::max(sample, 0.0))),
                               frame_.size() - 1);
      shown[i] = frame_[at];
    }
    CursorReadout readout = cursors_.Read(shown, secondsPerSample_, factor_);
    const double scale = zoom_.Span() / 320.0;
    // Read counted each place as a whole sample from the left edge. The scale corrects for the
    // zoom and the offset moves zero to the trace's start. With first 100, span 160 and start 80,
    // place 64 becomes 64 * 0.5 + 20 = 52 samples, which is sample 132 less 80.
    const double offset = (zoom_.First() - static_cast<double>(zoom_.Start())) * secondsPerSample_;
    for (double& seconds : readout.seconds) seconds = seconds * scale + offset;
    // The difference and the frequency that Read worked out belong to the unscaled times, so both
    // are made again. At a span of 160 the difference halves and the frequency doubles. The
    // voltages aren't affected by the zoom and stay.
    readout.deltaSeconds = readout.seconds[1] - readout.seconds[0];
    readout.frequency.reset();
    if (readout.deltaSeconds != 0) readout.frequency = 1.0 / std::abs(readout.deltaSeconds);
    return readout;
  }
  std::array<std::uint8_t, acquisition::kPointCapacity> trace{};
  const auto count = static_cast<std::size_t>(std::max(view_.PolylineCount(), 0));
  for (std::size_t i = 0; i < count; ++i) {
    // In the polyline y = 20 stands for sample value 0, so y = 147 gives 127, which reads as 0 V.
    // The clamp comes before the cast, which would otherwise wrap a vertex outside the range round
    // to a wrong value.
    trace[i] = static_cast<std::uint8_t>(std::clamp(view_.Polyline()[i].y() - 20, 0, 255));
  }
  return cursors_.Read(std::span<const std::uint8_t>(trace.data(), count), secondsPerSample_,
                       factor_);
}

void TracePanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mousePressEvent(event);
    return;
  }
  // Cursors go first: a press near a cursor's line drags it, and only a press away from them all
  // starts panning a held frame.
  if (cursors_.Shown()) dragged_ = cursors_.PickUp(event->position(), Graticule(size()));
  if (dragged_) {
    cursors_.Choose(*dragged_);
    update();
  } else if (held_ && !frame_.empty()) {
    panFrom_ = event->position();
    // The view's start is kept from the moment of the press, and each move is reckoned from it.
    panFirst_ = zoom_.First();
  } else {
    QFrame::mousePressEvent(event);
  }
}

void TracePanel::mouseMoveEvent(QMouseEvent* event) {
  if (panFrom_) {
    // The frame follows the pointer.
    const double moved = event->position().x() - panFrom_->x();
    // PanBy takes a step, so the present start is subtracted from the wanted one. Over 640 pixels
    // with a span of 160, a pointer 40 pixels right of the press wants a start 10 samples before
    // the original. Reckoning from the press keeps errors of single moves from adding up.
    zoom_.PanBy(panFirst_ - moved * zoom_.Span() / Graticule(size()).width() - zoom_.First());
    ViewMoved();
    return;
  }
  if (!dragged_) {
    QFrame::mouseMoveEvent(event);
    return;
  }
  cursors_.MoveTo(*dragged_, event->position(), Graticule(size()));
  update();
  emit cursorsChanged();
}

void TracePanel::mouseReleaseEvent(QMouseEvent* event) {
  // The release of any button ends both a drag and a pan.
  dragged_.reset();
  panFrom_.reset();
  QFrame::mouseReleaseEvent(event);
}

// Keys for the held frame are tried first, then those for the cursors, and what neither uses goes
// to the base class so that a parent widget may have it.
void TracePanel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (held_ && !frame_.empty()) {
    const double width = Graticule(size()).width();
    // Equal counts as plus because on many keyboards plus is Shift with that key. With no pointer
    // to go by, the zoom is about the middle.
    if (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus) {
      zoom_.ZoomAbout(0.5, key == Qt::Key_Minus ? 0.5 : 2.0, width);
      ViewMoved();
      return;
    }
    if (key == Qt::Key_Home) {
      zoom_.Reset();
      ViewMoved();
      return;
    }
    // Left and Right belong to the chosen cursor while cursors are shown, and pan only without
    // them.
    if (!cursors_.Shown() && (key == Qt::Key_Left || key == Qt::Key_Right)) {
      // A division at a time, or a tenth of one with Shift.
      const double division = zoom_.Span() / 10 / (event->modifiers() & Qt::ShiftModifier ? 10 : 1);
      zoom_.PanBy(key == Qt::Key_Left ? -division : division);
      ViewMoved();
      return;
    }
  }
  if (!cursors_.Shown()) {
    QFrame::keyPressEvent(event);
    return;
  }
  if (key >= Qt::Key_1 && key <= Qt::Key_4) {
    // The key codes 1 to 4 are consecutive and follow the order of kCursors, so 3 chooses the
    // first voltage cursor. No reading changes, so a repaint is enough and no signal is sent.
    cursors_.Choose(kCursors[static_cast<std::size_t>(key - Qt::Key_1)]);
    update();
    return;
  }
  const Cursor chosen = cursors_.Chosen();
  // A step is one place on the screen. In a zoomed view with a span of 160 that is half a sample.
  const double step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
  double by = 0;
  if (IsTimeCursor(chosen)) {
    by = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
  } else {
    // Up raises the line: a higher voltage, a smaller value.
    by = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
  }
  // Arrows across the chosen cursor's direction, such as Up for a time cursor, leave the step at 0
  // and are passed on.
  if (by == 0) {
    QFrame::keyPressEvent(event);
    return;
  }
  MoveCursor(chosen, cursors_.Place(chosen) + by);
}

// Time cursors in cyan, voltage cursors in magenta, dashed, the chosen one
// solid; each with its values beside it, the differences at the bottom.
void TracePanel::PaintCursors(QPainter& painter) {
  const QRect graticule = Graticule(size());
  const CursorReadout readout = ReadCursors();
  const auto text = [this](double value, const QString& unit) {
    // Without a formatter set, a value is written with four significant digits and its unit.
    return quantityText_ ? quantityText_(value, unit)
                         : QString::number(value, 'g', 4) + QLatin1Char(' ') + unit;
  };
  painter.save();
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int top = graticule.top();
  const int bottom = graticule.top() + graticule.height();
  const int left = graticule.left();
  const int right = graticule.left() + graticule.width();
  const auto label = [&](QPoint at, const QString& caption, const QColor& colour) {
    // Captions are placed to the right of or below their line, so they can run over only the right
    // and bottom edges, and only those two are corrected.
    QRect box(at, QSize(metrics.horizontalAdvance(caption) + 4, metrics.height()));
    if (box.right() > right) box.moveRight(right);
    if (box.bottom() > bottom) box.moveBottom(bottom);
    painter.fillRect(box, Qt::black);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, caption);
  };
  for (const Cursor cursor : kCursors) {
    const bool time = IsTimeCursor(cursor);
    const QColor colour = time ? QColor(0, 255, 255) : QColor(255, 0, 255);
    QPen pen(colour, 1, cursor == cursors_.Chosen() ? Qt::SolidLine : Qt::DashLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const double line = cursors_.LineAt(cursor, graticule);
    const std::size_t index = cursor == Cursor::kTime1 || cursor == Cursor::kVolts1 ? 0 : 1;
    const QString name = QString::fromLatin1(time ? "t%1" : "v%1").arg(index + 1);
    if (time) {
      painter.drawLine(QPointF(line, top), QPointF(line, bottom));
      // The second time cursor's caption sits a row lower, so the two stay readable when the lines
      // are close together.
      const int row = top + 2 + static_cast<int>(index) * metrics.height();
      label(QPoint(static_cast<int>(line) + 3, row),
            name + QLatin1Char(' ') + text(readout.seconds[index], QStringLiteral("s")) +
                QStringLiteral("  ") + text(readout.traceVolts[index], QStringLiteral("V")),
            colour);
    } else {
      painter.drawLine(QPointF(left, line), QPointF(right, line));
      const QString caption =
          name + QLatin1Char(' ') + text(readout.volts[index], QStringLiteral("V"));
      label(QPoint(right - metrics.horizontalAdvance(caption) - 6, static_cast<int>(line) + 2),
            caption, colour);
    }
  }
  const QString deltas =
      QStringLiteral("\u0394t ") + text(readout.deltaSeconds, QStringLiteral("s")) +
      QStringLiteral("   1/\u0394t ") +
      (readout.frequency ? text(*readout.frequency, QStringLiteral("Hz")) : QString()) +
      QStringLiteral("   \u0394V ") + text(readout.deltaVolts, QStringLiteral("V"));
  label(QPoint(left + 2, bottom - metrics.height() - 2), deltas, Qt::white);
  painter.restore();
}

// The graticule drawn for this size (kept until the size or the screen
// changes), then the polyline placed in it and the label at its corner.
void TracePanel::PaintAtSize(QPainter& painter) {
  const qreal ratio = painter.device()->devicePixelRatioF();
  // The drawn graticule is reused while both its size in device pixels and its ratio match. Both
  // need testing, since the same pixel size can come from different ratios.
  if (sizedGrid_.size() != size() * ratio || sizedGrid_.devicePixelRatio() != ratio) {
    sizedGrid_ = QImage(size() * ratio, QImage::Format_RGB32);
    sizedGrid_.setDevicePixelRatio(ratio);
    sizedGrid_.fill(Qt::black);
    QPainter grid(&sizedGrid_);
    DrawGraticule(grid, Graticule(size()));
  }
  painter.drawImage(0, 0, sizedGrid_);
  const QRect graticule = Graticule(size());
  const int count = view_.PolylineCount();
  if (count >= 2) {
    QPolygonF line(count);
    for (int i = 0; i < count; ++i) {
      const QPoint p = view_.Polyline()[i];
      line[i] = PlacePoint({p.x(), p.y()}, graticule);
    }
    QPen pen(QColor(kTraceYellow), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawPolyline(line);
  }
  if (view_.LabelShown()) {
    if (screenLabel_.isNull() || screenLabel_.devicePixelRatio() != ratio) {
      screenLabel_ = RecordingLabel(ratio);
    }
    // The label keeps its distance from the right edge: a panel 100 pixels wider than the view
    // puts it at x = 360 instead of 260.
    painter.drawImage(QPoint(width() - (TraceView::kWidth - kLabelTopLeft.x()), kLabelTopLeft.y()),
                      screenLabel_);
  }
}

// The picture comes from rendering the widget itself, so cursors, zoom or a notice on the panel
// appear in it as well. It has one pixel per logical pixel, as no ratio is set on the image.
QImage TracePanel::Picture(const QString& caption) {
  QImage picture(size(), QImage::Format_RGB32);
  picture.fill(palette().window().color());
  render(&picture);
  return caption.isEmpty() ? picture : CaptionedPicture(picture, caption);
}

QImage CaptionedPicture(QImage picture, const QString& caption) {
  QPainter painter(&picture);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QRect graticule = Graticule(picture.size());
  // The first row below the graticule, worked out from the picture's own size. The caption
  // therefore lands in the bottom margin only if the picture was made at the panel's full size.
  const int below = graticule.top() + graticule.height() + 1;
  const QRect box(graticule.left(), below + 2, metrics.horizontalAdvance(caption) + 6,
                  metrics.height());
  painter.fillRect(box, Qt::black);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, caption);
  return picture;
}

QString PictureCaption(const QString& timeBase, std::int32_t dividerFactor, const QDateTime& taken,
                       const QLocale& locale) {
  // Factor 100 gives 30 V and factor 10 gives 3 V per division; any other factor falls to the last
  // text.
  const QString scale = dividerFactor == 100  ? QStringLiteral("30 V/DIV")
                        : dividerFactor == 10 ? QStringLiteral("3 V/DIV")
                                              : QStringLiteral("0,3 V/DIV");
  return QStringLiteral("%1/DIV  %2  %3")
      .arg(timeBase, scale, locale.toString(taken, QLocale::ShortFormat));
}

// White on a black box at the top of the grid, clear of the "Recording"
// label's corner.
void TracePanel::PaintWaitingForTrigger(QPainter& painter) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QString text = QStringLiteral("Waiting for trigger");
  constexpr int kMargin = 3;
  QRect box(0, 0, metrics.horizontalAdvance(text) + 2 * kMargin, metrics.height() + 2);
  box.moveTopLeft(QPoint(12, 2));
  painter.fillRect(box, Qt::black);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

const QPixmap& TracePanel::ScreenGrid(qreal ratio) {
  // A cache key changes whenever its picture is drawn on or replaced.
  const QImage& grid = view_.Grid();
  // Converting and scaling the grid is done only when the picture or the ratio changes, so an
  // ordinary frame just draws the kept pixmap. The label is renewed with it, because it depends on
  // the same ratio.
  if (screenGridSource_ != grid.cacheKey() || screenGrid_.devicePixelRatio() != ratio) {
    screenGrid_ = QPixmap::fromImage(
        ratio == 1 ? grid
                   : grid.scaled((QSizeF(grid.size()) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation));
    screenGrid_.setDevicePixelRatio(ratio);
    screenGridSource_ = grid.cacheKey();
    screenLabel_ = RecordingLabel(ratio);
  }
  return screenGrid_;
}

// The notice in white on a black box in the middle of the grid: a reason and
// what to do about it ("…; to try without one: …"), each part after "; " and
// each "\n" on a line of its own, wrapped where wider than the trace area.
void TracePanel::PaintNotice() {
  QPainter painter(this);
  if (DrawnAtSize()) {
    painter.fillRect(rect(), Qt::black);
    DrawGraticule(painter, Graticule(size()));
  } else {
    painter.drawImage(0, 0, view_.Grid());
  }
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  constexpr int kMargin = 6;
  // A line for each part of the notice, wrapped where it is too wide.
  const QString notice = view_.Notice();
  QString lines = notice;
  // The break is added after the semicolon, which stays at the end of its line.
  lines.replace(QStringLiteral("; "), QStringLiteral(";\n"));
  // The room for the text leaves 12 pixels on each side, so the box with its own margin still fits
  // inside the panel's width.
  const QRect room(0, 0, width() - 4 * kMargin, height() - 4 * kMargin);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  // Measured with the same flags and font as the drawing below, so that the lines wrap in the same
  // way and the box fits them.
  const QRect text = metrics.boundingRect(room, flags, lines);
  QRect box(0, 0, text.width() + 2 * kMargin, text.height() + kMargin);
  box.moveCenter(QPoint(width() / 2, height() / 2));
  painter.fillRect(box, Qt::black);
  painter.setPen(Qt::white);
  painter.drawText(box, flags, lines);
}

}  // namespace display
