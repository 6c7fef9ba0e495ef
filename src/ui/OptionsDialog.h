#pragma once
// The Options dialog: the device description, the zero adjustment and the
// readout's two colours. Its fields are the live settings that the rest of
// the program reads at the moment of use; LoadSettings and SaveSettings move
// them to and from the settings store, and LoadSettings derives
// acquisition::ZeroAdjust from the zero text. Other modules read Edit1's text
// and the swatches' colours directly, hence the full includes.

#include <QDialog>
#include <QLineEdit>

#include "ui/ColourSwatch.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ui {

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Loads the stored settings; the creator runs it once after construction
  // (inside ui::Guarded, which shows an AppError it raises).
  void FormCreate();

  // OK: a zero adjustment from -64 to 64 is stored, read back and the dialog
  // closes; anything else gives the "Invalid zero adjust value" box and the
  // dialog stays open. A failing save or reload raises AppError and the
  // dialog stays open.
  void Button1Click();
  // Cancel (also Escape): reloads the stored settings, shows an error of the
  // reload in the error box, and closes all the same.
  void Button2Click();
  // Lets the user pick the colour of `sender` (Shape1 or Shape2); nothing is
  // stored until the next OK.
  void Shape1MouseUp(ColourSwatch* sender);

  // Reads the store into the fields in the order DevID, Zero, BgColor,
  // TextColor and derives ZeroAdjust from Edit2. Raises AppError at the first
  // faulty value: the fields before it are loaded, the rest and ZeroAdjust
  // keep what they held.
  void LoadSettings();
  // Writes the four fields to the store; raises AppError naming the settings
  // file when they cannot be saved.
  void SaveSettings();

  // Escape runs Cancel.
  void reject() override;
  // Centred on the screen the first time; afterwards where it was last closed.
  void setVisible(bool visible) override;

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* Edit1;
  QGroupBox* GroupBox2;
  QLabel* Label3;
  QLineEdit* Edit2;
  QGroupBox* GroupBox3;
  QLabel* Label5;
  ColourSwatch* Shape1;
  QLabel* Label2;
  ColourSwatch* Shape2;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  // The title bar's close button hides the dialog without storing or reloading.
  void closeEvent(QCloseEvent* event) override;

 private:
  bool placed_ = false;
};

}  // namespace ui
