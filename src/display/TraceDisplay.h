#pragma once
// The trace picture: the grid picture, the yellow polyline through the
// leading Points and, while recording, the red label, composed in an
// off-screen back buffer and then shown by the trace panel in one piece.

#include <QFrame>
#include <QImage>
#include <QString>
#include <QStringList>

namespace display {

// The main window's picture area (Panel1): a raised one-pixel bevel panel.
// Once RenderTrace has composed a frame, the panel paints the back buffer
// whenever it is exposed; before that it shows its plain face.
class TracePanel : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 344;
  static constexpr int kHeight = 303;

  explicit TracePanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Where "grid.bmp" is looked for, in order: the current directory, then the
// executable's directory. Full absolute paths.
QStringList GridFileCandidates();

// The display's part of the main window's creation: binds the panel, makes
// the pen and the label, loads the grid picture from the first candidate that
// exists (the first one when none does) and makes the back buffer of the
// grid's size. When the grid cannot be loaded, grid and back buffer become a
// black picture of the panel's size, so the trace still shows, and then the
// loading error is raised as ui::AppError.
void CreateSurfaces(TracePanel* panel1);
void CreateSurfaces(TracePanel* panel1, const QStringList& gridCandidates);

// Composes one frame from the grid, Points[0 .. PointCount-1] and the label
// (only while recorder::Recording), then asks the panel to show it.
// Allocates no pictures: everything it draws into or from is made once by
// CreateSurfaces. Does nothing without surfaces.
void RenderTrace();

// The frame last composed (the grid or black picture before the first one).
const QImage& BackBuffer();

// Writes the back buffer to `path` as a 24-bit BMP. Raises ui::AppError with
// "Cannot create file "<full path>". <reason>" when the file cannot be made.
void SaveBackBuffer(const QString& path);

// The main window's destruction: releases the pictures and unbinds the panel.
void ReleaseSurfaces();

}  // namespace display
