#pragma once
// What the program's windows share in look: the font, the compiled-in
// pictures and the first placement on the screen.

#include <QFont>

class QWidget;

namespace ui {

// The windows' font: Liberation Sans (DejaVu Sans as fallback), 11 pixels high.
QFont FormFont();

// Makes the pictures of the static library reachable as ":/name". Idempotent.
void RegisterAssets();

// Centres `window` on its screen.
void CentreOnScreen(QWidget& window);

}  // namespace ui
