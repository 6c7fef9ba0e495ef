#pragma once
// What the program's windows share in look: the font, the compiled-in
// pictures and the first placement on the screen.

#include <QFont>
#include <QIcon>

class QLabel;
class QString;
class QWidget;

namespace ui {

// The windows' font: Liberation Sans (DejaVu Sans as fallback), 11 pixels high.
QFont FormFont();

// Makes the pictures of the static library reachable as ":/name". Idempotent.
void RegisterAssets();

// The program's icon: its scalable picture, sharp at any size and pixel
// ratio, where Qt's SVG icon engine is installed; else the 64-pixel one.
QIcon ProgramIcon();

// The icon of the picture `scalable` when Qt can draw it, else of `fixed`.
QIcon IconOrFallback(const QString& scalable, const QString& fixed);

// A label of `text` with its top-left corner at (x, y) in `parent`, sized to its text.
QLabel* PlaceLabel(QWidget* parent, const QString& text, int x, int y);

// Centres `window` on its screen, within its available area.
void CentreOnScreen(QWidget& window);

}  // namespace ui
