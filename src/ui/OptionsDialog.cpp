#include "ui/OptionsDialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "acquisition/AdcFrames.h"
#include "device/Ftd2xx.h"
#include "ui/ColourSwatch.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"
#include "ui/FormLook.h"
#include "ui/IntegerText.h"
#include "ui/SettingsStore.h"

namespace ui {

namespace {

constexpr std::int32_t kZeroAdjustLimit = 64;
constexpr std::uint32_t kDefaultBgColor = 0x000000;    // black
constexpr std::uint32_t kDefaultTextColor = 0x00FFFF;  // yellow (0x00BBGGRR)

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

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Options"));
  setFont(FormFont());
  setFixedSize(199, 248);

  GroupBox1 = MakeGroupBox(QStringLiteral("Hardware"), this, 0);
  Label1 = PlaceLabel(GroupBox1, QStringLiteral("Device ID"), 8, 16);
  Edit1 = new QLineEdit(QString::fromLatin1(ftd2xx::kInstrumentDescription), GroupBox1);
  Edit1->setGeometry(8, 32, 169, 21);

  GroupBox2 = MakeGroupBox(QStringLiteral("Misc"), this, 72);
  Label3 = PlaceLabel(GroupBox2, QStringLiteral("Zero adjust"), 8, 16);
  Edit2 = new QLineEdit(QStringLiteral("0"), GroupBox2);
  Edit2->setGeometry(8, 32, 169, 21);

  GroupBox3 = MakeGroupBox(QStringLiteral("Color"), this, 144);
  Label5 = PlaceLabel(GroupBox3, QStringLiteral("Background"), 8, 16);
  Shape1 = new ColourSwatch(GroupBox3);
  Shape1->setGeometry(8, 32, 81, 17);
  Shape1->setBrushColor(ColorFromWindows(kDefaultBgColor));
  Label2 = PlaceLabel(GroupBox3, QStringLiteral("Digits"), 96, 16);
  Shape2 = new ColourSwatch(GroupBox3);
  Shape2->setGeometry(96, 32, 81, 17);
  Shape2->setBrushColor(ColorFromWindows(kDefaultTextColor));

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(40, 216, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setGeometry(120, 216, 75, 25);

  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button1);
  setTabOrder(Button1, Button2);

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  for (ColourSwatch* swatch : {Shape1, Shape2}) {
    connect(swatch, &ColourSwatch::mouseReleased, this,
            [this, swatch] { Guarded([this, swatch] { Shape1MouseUp(swatch); }); });
  }
}

void TForm2::FormCreate() {
  LoadSettings();
}

void TForm2::Button1Click() {
  const auto zero = ParseInteger(Edit2->text());
  if (!zero || *zero < -kZeroAdjustLimit || *zero > kZeroAdjustLimit) {
    ActiveDialogs().ShowError(this, QStringLiteral("Error"),
                              QStringLiteral("Invalid zero adjust value"));
    return;
  }
  SaveSettings();
  LoadSettings();
  done(QDialog::Accepted);
}

void TForm2::Button2Click() {
  Guarded([this] { LoadSettings(); });
  done(QDialog::Rejected);
}

void TForm2::Shape1MouseUp(ColourSwatch* sender) {
  const auto chosen = ActiveDialogs().GetColor(this, sender->brushColor());
  if (chosen) sender->setBrushColor(*chosen);
}

void TForm2::LoadSettings() {
  {
    const SettingsStore store;
    if (store.Exists()) {
      Edit1->setText(store.ReadString(kDevIdValue));
      Edit2->setText(store.ReadString(kZeroValue));
      Shape1->setBrushColor(ColorFromWindows(store.ReadColour(kBgColorValue)));
      Shape2->setBrushColor(ColorFromWindows(store.ReadColour(kTextColorValue)));
    }
  }
  acquisition::ZeroAdjust = ParseInteger(Edit2->text()).value_or(0);
}

void TForm2::SaveSettings() {
  SettingsStore store;
  store.CheckWritable();
  store.WriteString(kDevIdValue, Edit1->text());
  store.WriteString(kZeroValue, Edit2->text());
  store.WriteColour(kBgColorValue, WindowsFromColor(Shape1->brushColor()));
  store.WriteColour(kTextColorValue, WindowsFromColor(Shape2->brushColor()));
  store.Commit();
}

void TForm2::reject() {
  Button2Click();
}

void TForm2::setVisible(bool visible) {
  if (visible && !placed_) {
    // An explicit first position keeps QDialog from re-centring it later.
    CentreOnScreen(*this);
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

void TForm2::closeEvent(QCloseEvent* event) {
  // Accepting hides the dialog (and ends a modal run) without going through
  // reject(), which would reload the settings.
  event->accept();
}

}  // namespace ui
