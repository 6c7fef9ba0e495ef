#include "app/SpeedButton.h"

namespace app {

SpeedButton::SpeedButton(QWidget* parent, const QString& caption, int tag, QRect geometry)
    : QToolButton(parent), Tag(tag) {
  setText(caption);
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(false);
  setGeometry(geometry);
}

}  // namespace app
