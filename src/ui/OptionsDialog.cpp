#include "ui/OptionsDialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "device/Ftd2xx.h"
#include "ui/ColourSwatch.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"
#include "ui/FormLook.h"
#include "ui/IntegerText.h"
#include "ui/SettingsStore.h"
#include "ui/StoredSettings.h"

namespace ui {

namespace {

constexpr std::int32_t kZeroAdjustLimit = 64;

QGroupBox* MakeGroupBox(const QString& title, QWidget* parent, int y) {
  auto* box = new QGroupBox(title, parent);
  box->setGeometry(8, y, 185, 65);
  // The caption sits in the frame's top line, with the children's positions
  // counted from the box's top edge. A style sheet keeps parents' fonts from
  // reaching the box, so it names the font itself.
  box->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
      "QGroupBox, QGroupBox * { font-family: 'Liberation Sans'; font-size: 11px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0px 2px; }"));
  return box;
}

}  // namespace

OptionsDialog::OptionsDialog(Dialogs& dialogs, ErrorReporter& errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      errors_(errors) {
  setWindowTitle(QStringLiteral("Options"));
  setFont(FormFont());
  setFixedSize(199, 248);

  hardwareGroup = MakeGroupBox(QStringLiteral("Hardware"), this, 0);
  deviceIdLabel = PlaceLabel(hardwareGroup, QStringLiteral("Device ID"), 8, 16);
  deviceIdEdit = new QLineEdit(QString::fromLatin1(ftd2xx::kInstrumentDescription), hardwareGroup);
  deviceIdEdit->setGeometry(8, 32, 169, 21);

  miscGroup = MakeGroupBox(QStringLiteral("Misc"), this, 72);
  zeroAdjustLabel = PlaceLabel(miscGroup, QStringLiteral("Zero adjust"), 8, 16);
  zeroAdjustEdit = new QLineEdit(QStringLiteral("0"), miscGroup);
  zeroAdjustEdit->setGeometry(8, 32, 169, 21);

  colourGroup = MakeGroupBox(QStringLiteral("Color"), this, 144);
  backgroundLabel = PlaceLabel(colourGroup, QStringLiteral("Background"), 8, 16);
  backgroundSwatch = new ColourSwatch(colourGroup);
  backgroundSwatch->setGeometry(8, 32, 81, 17);
  backgroundSwatch->setBrushColor(ColorFromWindows(kDefaultBgColor));
  digitsLabel = PlaceLabel(colourGroup, QStringLiteral("Digits"), 96, 16);
  digitsSwatch = new ColourSwatch(colourGroup);
  digitsSwatch->setGeometry(96, 32, 81, 17);
  digitsSwatch->setBrushColor(ColorFromWindows(kDefaultTextColor));

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setGeometry(40, 216, 75, 25);
  okButton->setDefault(true);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton->setGeometry(120, 216, 75, 25);

  // Each field is named after the label above it, for screen readers.
  deviceIdLabel->setBuddy(deviceIdEdit);
  zeroAdjustLabel->setBuddy(zeroAdjustEdit);
  backgroundSwatch->setAccessibleName(QStringLiteral("Background colour"));
  digitsSwatch->setAccessibleName(QStringLiteral("Digits colour"));
  setTabOrder(deviceIdEdit, zeroAdjustEdit);
  setTabOrder(zeroAdjustEdit, backgroundSwatch);
  setTabOrder(backgroundSwatch, digitsSwatch);
  setTabOrder(digitsSwatch, okButton);
  setTabOrder(okButton, cancelButton);

  connect(okButton, &QPushButton::clicked, this,
          [this] { Guarded(errors_, [this] { OptionsAccepted(); }); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { OptionsCancelled(); });
  for (ColourSwatch* swatch : {backgroundSwatch, digitsSwatch}) {
    connect(swatch, &ColourSwatch::clicked, this,
            [this, swatch] { Guarded(errors_, [this, swatch] { SwatchReleased(swatch); }); });
  }
}

void OptionsDialog::LoadAtStartup() {
  LoadSettings();
}

void OptionsDialog::OptionsAccepted() {
  const auto zero = ParseInteger(zeroAdjustEdit->text());
  if (!zero || *zero < -kZeroAdjustLimit || *zero > kZeroAdjustLimit) {
    dialogs_.ShowError(this, QStringLiteral("Error"), QStringLiteral("Invalid zero adjust value"));
    return;
  }
  SaveSettings();
  LoadSettings();
  done(QDialog::Accepted);
}

void OptionsDialog::OptionsCancelled() {
  Guarded(errors_, [this] { LoadSettings(); });
  done(QDialog::Rejected);
}

void OptionsDialog::SwatchReleased(ColourSwatch* sender) {
  const auto chosen = dialogs_.GetColor(this, sender->brushColor());
  if (chosen) sender->setBrushColor(*chosen);
}

void OptionsDialog::LoadSettings() {
  Settings settings{deviceIdEdit->text(), zeroAdjustEdit->text(),
                    WindowsFromColor(backgroundSwatch->brushColor()),
                    WindowsFromColor(digitsSwatch->brushColor())};
  // The values read before a faulty one reach the fields all the same.
  const auto show = [&] {
    deviceIdEdit->setText(settings.deviceId);
    zeroAdjustEdit->setText(settings.zeroText);
    backgroundSwatch->setBrushColor(ColorFromWindows(settings.backgroundColour));
    digitsSwatch->setBrushColor(ColorFromWindows(settings.digitsColour));
  };
  try {
    ReadStoredSettings(settings);
  } catch (...) {
    show();
    throw;
  }
  show();
  zeroAdjust_ = ZeroAdjustFromText(zeroAdjustEdit->text());
}

void OptionsDialog::SaveSettings() {
  SettingsStore store;
  store.CheckWritable();
  store.WriteString(kDevIdValue, deviceIdEdit->text());
  store.WriteString(kZeroValue, zeroAdjustEdit->text());
  store.WriteColour(kBgColorValue, WindowsFromColor(backgroundSwatch->brushColor()));
  store.WriteColour(kTextColorValue, WindowsFromColor(digitsSwatch->brushColor()));
  store.Commit();
}

void OptionsDialog::reject() {
  OptionsCancelled();
}

void OptionsDialog::setVisible(bool visible) {
  if (visible && !placed_) {
    // An explicit first position keeps QDialog from re-centring it later.
    CentreOnScreen(*this);
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
  // Accepting hides the dialog (and ends a modal run) without going through
  // reject(), which would reload the settings.
  event->accept();
}

}  // namespace ui
