#include "display/TraceDisplay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "display/TracePoints.h"
#include "recorder/RecorderState.h"
#include "ui/ErrorBox.h"

namespace display {

namespace {

// Windows colour values 0x00BBGGRR of the pen and the label.
constexpr QRgb kTraceYellow = qRgb(255, 255, 0);  // 0x0000FFFF
constexpr QRgb kLabelRed = qRgb(255, 0, 0);       // 0x000000FF
constexpr QRgb kLabelBox = qRgb(0, 0, 0);
constexpr QPoint kLabelTopLeft{260, 2};
const char* const kLabelText = "Recording";

// Everything the display draws with, made once by CreateSurfaces.
struct Surfaces {
  QPointer<TracePanel> panel;
  QImage grid;        // RGB32, the grid picture (or black when it failed to load)
  QImage backBuffer;  // RGB32, same size and layout as grid
  QImage label;       // "Recording", red on its opaque black box
  QPen tracePen;
  bool rendered = false;  // a frame has been composed since creation
};

Surfaces g_surfaces;
// The polyline's vertices in Qt's point type, so a frame converts in place.
QPoint g_polyline[kPointCapacity];

// The label drawn once, as the text would be drawn each frame: the font's
// full cell as an opaque black box, the letters in red without smoothing.
QImage MakeLabel() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  const QString text = QString::fromLatin1(kLabelText);
  QImage label(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
  label.fill(kLabelBox);
  QPainter painter(&label);
  painter.setFont(font);
  painter.setPen(QColor(kLabelRed));
  painter.drawText(0, metrics.ascent(), text);
  return label;
}

QImage LoadGrid(const QStringList& candidates) {
  // The first candidate that exists; the first one names the failure when none does.
  QString path = candidates.value(0);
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
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TracePanel::TracePanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setFixedSize(kWidth, kHeight);
}

void TracePanel::paintEvent(QPaintEvent* event) {
  if (g_surfaces.panel != this || !g_surfaces.rendered) {
    QFrame::paintEvent(event);  // the plain face with its bevel
    return;
  }
  QPainter painter(this);
  painter.drawImage(0, 0, g_surfaces.backBuffer);
}

QStringList GridFileCandidates() {
  const QString name = QStringLiteral("grid.bmp");
  return {QDir::current().absoluteFilePath(name),
          QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name)};
}

void CreateSurfaces(TracePanel* panel1) {
  CreateSurfaces(panel1, GridFileCandidates());
}

void CreateSurfaces(TracePanel* panel1, const QStringList& gridCandidates) {
  ReleaseSurfaces();
  g_surfaces.panel = panel1;
  g_surfaces.tracePen = QPen(QColor(kTraceYellow), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  g_surfaces.tracePen.setCosmetic(true);
  g_surfaces.label = MakeLabel();
  try {
    g_surfaces.grid = LoadGrid(gridCandidates);
  } catch (const ui::AppError&) {
    // A missing decoration must not disable the instrument: draw on black.
    g_surfaces.grid = QImage(TracePanel::kWidth, TracePanel::kHeight, QImage::Format_RGB32);
    g_surfaces.grid.fill(Qt::black);
    g_surfaces.backBuffer = g_surfaces.grid.copy();
    throw;
  }
  // Until the first frame the back buffer holds the bare grid.
  g_surfaces.backBuffer = g_surfaces.grid.copy();
}

void RenderTrace() {
  Surfaces& s = g_surfaces;
  if (s.backBuffer.isNull()) return;

  // The whole grid replaces the previous frame, trace and label included.
  // Both pictures are RGB32 of one size, so this is a plain block copy.
  std::memcpy(s.backBuffer.bits(), s.grid.constBits(),
              static_cast<std::size_t>(s.grid.sizeInBytes()));

  QPainter painter(&s.backBuffer);
  const int count = std::clamp<std::int32_t>(PointCount, 0, kPointCapacity);
  if (count >= 2) {
    for (int i = 0; i < count; ++i) g_polyline[i] = QPoint(Points[i].x, Points[i].y);
    painter.setPen(s.tracePen);
    painter.drawPolyline(g_polyline, count);
  }
  if (recorder::Recording) painter.drawImage(kLabelTopLeft, s.label);
  painter.end();

  s.rendered = true;
  if (s.panel) s.panel->update();
}

const QImage& BackBuffer() {
  return g_surfaces.backBuffer;
}

void SaveBackBuffer(const QString& path) {
  const QString fullPath = QFileInfo(path).absoluteFilePath();
  // Encode first, so a picture that cannot be encoded leaves the file untouched.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter encoder(&buffer, "bmp");
  if (!encoder.write(g_surfaces.backBuffer)) {
    throw ui::AppError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(fullPath, encoder.errorString()));
  }
  QFile file(fullPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw ui::AppError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, file.errorString()));
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    throw ui::AppError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(fullPath, file.errorString()));
  }
  file.close();
}

void ReleaseSurfaces() {
  QPointer<TracePanel> panel = g_surfaces.panel;
  g_surfaces = Surfaces{};
  if (panel) panel->update();  // back to its plain face
}

}  // namespace display
