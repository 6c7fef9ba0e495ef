#pragma once
// The Options dialog: the device description, the zero adjustment and the
// readout's two colours. Its fields are the live settings that the rest of
// the program reads at the moment of use; LoadSettings and SaveSettings move
// them to and from the settings store, and LoadSettings derives ZeroAdjust
// from the zero text.

#include <QDialog>
#include <QLineEdit>
#include <cstdint>

#include "ui/ColourSwatch.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ui {

class Dialogs;
class ErrorReporter;

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  OptionsDialog(Dialogs& dialogs, ErrorReporter& errors, QWidget* parent = nullptr);

  // Loads the stored settings; the creator runs it once after construction
  // (inside ui::Guarded, which reports an AppError it raises).
  void LoadAtStartup();

  // OK: a zero adjustment from -64 to 64 is stored, read back and the dialog
  // closes; anything else gives the "Invalid zero adjust value" box and the
  // dialog stays open. A failing save or reload raises AppError and the
  // dialog stays open.
  void OptionsAccepted();
  // Cancel (also Escape): reloads the stored settings, reports an error of the
  // reload, and closes all the same.
  void OptionsCancelled();
  // Lets the user pick the colour of `sender` (either swatch); nothing is
  // stored until the next OK.
  void SwatchReleased(ColourSwatch* sender);

  // Reads the store into the fields in the order DevID, Zero, BgColor,
  // TextColor and derives ZeroAdjust from the zero text. Raises AppError at
  // the first faulty value: the fields before it are loaded, the rest and
  // ZeroAdjust keep what they held.
  void LoadSettings();
  // Writes the four fields to the store; raises AppError naming the settings
  // file when they cannot be saved.
  void SaveSettings();

  // Subtracted (its low 8 bits, modulo 256) from every decoded sample: 0 at
  // start, changed only by LoadSettings.
  std::int32_t ZeroAdjust() const { return zeroAdjust_; }

  // Escape runs Cancel.
  void reject() override;
  // Centred on the screen the first time; afterwards where it was last closed.
  void setVisible(bool visible) override;

  QGroupBox* hardwareGroup;
  QLabel* deviceIdLabel;
  QLineEdit* deviceIdEdit;
  QGroupBox* miscGroup;
  QLabel* zeroAdjustLabel;
  QLineEdit* zeroAdjustEdit;
  QGroupBox* colourGroup;
  QLabel* backgroundLabel;
  ColourSwatch* backgroundSwatch;
  QLabel* digitsLabel;
  ColourSwatch* digitsSwatch;
  QPushButton* okButton;
  QPushButton* cancelButton;

 protected:
  // The title bar's close button hides the dialog without storing or reloading.
  void closeEvent(QCloseEvent* event) override;

 private:
  Dialogs& dialogs_;
  ErrorReporter& errors_;
  std::int32_t zeroAdjust_ = 0;
  bool placed_ = false;
};

}  // namespace ui
