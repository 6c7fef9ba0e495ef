#pragma once
// The About box: product name and version, what the product is for, the
// maker's web address as a link and the copyright line.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace ui {

// The maker's web page, shown by Label2 and opened by a click on it.
inline constexpr char kMakerWebAddress[] = "https://tarvix.example.org/";

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // Opens the maker's web page; the box stays open.
  void Label2Click();

  // Centred on the screen the first time; afterwards where it was last closed.
  void setVisible(bool visible) override;

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Copyright;
  QPushButton* OKButton;

 protected:
  // There is no cancel button, so Escape does not close the box.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool placed_ = false;
};

}  // namespace ui
