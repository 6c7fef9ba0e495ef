#pragma once
// A speed button: a checkable push button that never takes the keyboard
// focus, carries its Tag and sits in an exclusive group of its panel.

#include <QToolButton>

namespace app {

class SpeedButton : public QToolButton {
  Q_OBJECT
 public:
  SpeedButton(QWidget* parent, const QString& caption, int tag, QRect geometry);
  int Tag = 0;
};

}  // namespace app
