#pragma once
// The About box: product name and version, what the product is for, the
// maker's web address as a link and the copyright line.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace ui {

// The maker's web page, shown by the link and opened by a click on it.
inline constexpr char kMakerWebAddress[] = "https://tarvix.example.org/";

class Dialogs;

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(Dialogs& dialogs, QWidget* parent = nullptr);

  // Opens the maker's web page; the box stays open.
  void WebAddressClicked();

  // Centred on the screen the first time; afterwards where it was last closed.
  void setVisible(bool visible) override;

  QFrame* frame;
  QLabel* picture;
  QLabel* productName;
  QLabel* descriptionStart;  // "Software for FT2XX based "
  QLabel* descriptionEnd;    // "USB oscilloscopes"
  QLabel* webLink;
  QLabel* copyright;
  QPushButton* okButton;

 protected:
  // There is no cancel button, so Escape does not close the box.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dialogs& dialogs_;
  bool placed_ = false;
};

}  // namespace ui
