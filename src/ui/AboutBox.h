#pragma once
// The About box: product name and version, what the product is for and
// does, and the copyright line. OK, Enter and Escape close it.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace ui {

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);

  // Centred on the screen the first time; afterwards where it was last closed.
  void setVisible(bool visible) override;

  QFrame* frame;
  QLabel* picture;
  QLabel* productName;
  QLabel* descriptionStart;  // "Software for FT2XX based "
  QLabel* descriptionEnd;    // "USB oscilloscopes"
  QLabel* features;          // what it does, in a few words
  QLabel* copyright;
  QPushButton* okButton;

 private:
  bool placed_ = false;
};

}  // namespace ui
