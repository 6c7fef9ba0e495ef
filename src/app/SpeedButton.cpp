#include "app/SpeedButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBitmap>
#include <QButtonGroup>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace app {

namespace {

// How far, in grey levels, a checked face stands from the unchecked face. The
// styles shade a face a little on their own, so this keeps a good margin over
// what the eye needs to tell the two apart at a glance.
constexpr int kFaceContrast = 72;
// The least grey-level distance between a checked face and the highlighted
// text on it; the usual light palettes give some 130.
constexpr int kTextContrast = 112;
// The style's bevel around a button's face, in pixels.
constexpr int kBevel = 2;

QColor Mix(const QColor& from, const QColor& to, int toPercent) {
  const auto blend = [toPercent](int a, int b) { return a + (b - a) * toPercent / 100; };
  return QColor(blend(from.red(), to.red()), blend(from.green(), to.green()),
                blend(from.blue(), to.blue()));
}

int Grey(const QColor& colour) {
  return qGray(colour.rgb());
}

struct CheckedColours {
  QColor face;
  QColor text;
  QColor disabledText;
};

// The palette's highlight, as a selection is marked elsewhere, moved towards
// white on a dark unchecked face and towards black on a light one until it
// stands far enough from that face; the text in the highlighted-text colour
// when that reads well on it, else in black or white, whichever is farther.
CheckedColours CheckedColoursOf(const QPalette& palette, const QColor& uncheckedFace) {
  const QColor away = Grey(uncheckedFace) < 128 ? QColor(Qt::white) : QColor(Qt::black);
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  CheckedColours colours;
  colours.face = away;
  for (int percent = 0; percent <= 100; percent += 10) {
    const QColor face = Mix(highlight, away, percent);
    if (std::abs(Grey(face) - Grey(uncheckedFace)) >= kFaceContrast) {
      colours.face = face;
      break;
    }
  }
  const QColor highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
  colours.text = std::abs(Grey(highlightedText) - Grey(colours.face)) >= kTextContrast
                     ? highlightedText
                     : (Grey(colours.face) < 128 ? QColor(Qt::white) : QColor(Qt::black));
  colours.disabledText = Mix(colours.text, colours.face, 50);
  return colours;
}

// The glyph mask drawn in `colour`.
QPixmap Paint(const QImage& mask, const QColor& colour) {
  QPixmap pixmap(mask.size());
  pixmap.fill(colour);
  pixmap.setMask(QBitmap::fromImage(mask));
  return pixmap;
}

QPoint Centre(const QWidget& widget) {
  return widget.geometry().center();
}

// Assistive technology's view of a speed button: a radio button in its
// exclusive group, checked or not, pressed by its "press" action as by a click.
class SpeedButtonAccessible : public QAccessibleWidget {
 public:
  explicit SpeedButtonAccessible(SpeedButton* button) : QAccessibleWidget(button) {}

  // Asked each time: the button may join its group after this view is made.
  QAccessible::Role role() const override {
    const QButtonGroup* group = Button()->group();
    return group && group->exclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? Button()->text() : name;
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Button()->isChecked();
    return state;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == pressAction()) {
      Button()->click();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction()) return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(action);
  }

 private:
  SpeedButton* Button() const { return static_cast<SpeedButton*>(widget()); }
};

QAccessibleInterface* SpeedButtonAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* button = qobject_cast<SpeedButton*>(object)) return new SpeedButtonAccessible(button);
  return nullptr;
}

}  // namespace

void InstallSpeedButtonAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(SpeedButtonAccessibleFactory);
    return true;
  }();
  (void)installed;
}

SpeedButton::SpeedButton(QWidget* parent, const QString& caption, int tag, QRect geometry)
    : QToolButton(parent), Tag(tag) {
  InstallSpeedButtonAccessibility();
  setText(caption);
  setCheckable(true);
  // Until a button of its group is checked, each is a Tab stop.
  setFocusPolicy(Qt::StrongFocus);
  setAutoRaise(false);
  setGeometry(geometry);
}

void SpeedButton::SetGlyph(const QImage& picture) {
  glyph_ = QImage();
  if (!picture.isNull()) {
    const QRgb transparent = picture.pixel(0, picture.height() - 1);
    glyph_ = picture.createMaskFromColor(transparent, Qt::MaskInColor);
    setIconSize(picture.size());
  }
  UpdateGlyphIcon();
}

void SpeedButton::UpdateGlyphIcon() {
  if (glyph_.isNull()) {
    setIcon(QIcon());
    return;
  }
  const QPalette& colours = palette();
  const CheckedColours checked = CheckedColoursOf(colours, StyleFace());
  // The same colours under the mouse and when selected, where a style
  // would otherwise tint the glyph.
  QIcon icon;
  for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected}) {
    icon.addPixmap(Paint(glyph_, colours.color(QPalette::Active, QPalette::ButtonText)), mode,
                   QIcon::Off);
    icon.addPixmap(Paint(glyph_, checked.text), mode, QIcon::On);
  }
  icon.addPixmap(Paint(glyph_, colours.color(QPalette::Disabled, QPalette::ButtonText)),
                 QIcon::Disabled, QIcon::Off);
  icon.addPixmap(Paint(glyph_, checked.disabledText), QIcon::Disabled, QIcon::On);
  setIcon(icon);
}

void SpeedButton::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  styleFace_ = QColor();
  UpdateGlyphIcon();
}

void SpeedButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    styleFace_ = QColor();
    UpdateGlyphIcon();
  }
}

QColor SpeedButton::StyleFace() {
  if (styleFace_.isValid()) return styleFace_;
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.state &= ~(QStyle::State_On | QStyle::State_Sunken | QStyle::State_MouseOver |
                    QStyle::State_HasFocus);
  option.state |= QStyle::State_Raised | QStyle::State_Enabled;
  option.text.clear();
  option.icon = QIcon();
  QImage picture(size(), QImage::Format_RGB32);
  picture.fill(palette().color(QPalette::Window));
  {
    QPainter painter(&picture);
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
  }
  const QRect face = rect().adjusted(kBevel, kBevel, -kBevel, -kBevel);
  if (face.isEmpty()) return palette().color(QPalette::Button);
  qint64 red = 0;
  qint64 green = 0;
  qint64 blue = 0;
  for (int y = face.top(); y <= face.bottom(); ++y) {
    for (int x = face.left(); x <= face.right(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      red += qRed(pixel);
      green += qGreen(pixel);
      blue += qBlue(pixel);
    }
  }
  const qint64 count = static_cast<qint64>(face.width()) * face.height();
  styleFace_ = QColor(static_cast<int>(red / count), static_cast<int>(green / count),
                      static_cast<int>(blue / count));
  return styleFace_;
}

// An unchecked button is the style's own. A checked one is the style's
// sunken bevel around a face of the checked colour, with the caption or
// glyph in the checked text colour: some styles draw their own face whatever
// the palette says, which may hardly differ from the unchecked one. The
// style's own focus mark is left out for the frame drawn here.
void SpeedButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (isChecked()) {
    PaintChecked(painter);
  } else {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
  }
  PaintFocusFrame(painter);
}

void SpeedButton::PaintChecked(QPainter& painter) {
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.state &= ~QStyle::State_HasFocus;
  // Sunken as while the mouse holds it down.
  option.state |= QStyle::State_Sunken | QStyle::State_On;
  option.activeSubControls |= QStyle::SC_ToolButton;
  const CheckedColours checked = CheckedColoursOf(palette(), StyleFace());
  option.palette.setColor(QPalette::Button, checked.face);

  QStyleOptionToolButton bevel = option;
  bevel.text.clear();
  bevel.icon = QIcon();
  style()->drawComplexControl(QStyle::CC_ToolButton, &bevel, &painter, this);
  painter.fillRect(rect().adjusted(kBevel, kBevel, -kBevel, -kBevel), checked.face);

  // The caption or glyph in the checked text colour, drawn here: some styles
  // tint or fade a checked button's label on their own.
  const int shiftX = style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this);
  const int shiftY = style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this);
  const QRect content = rect().adjusted(kBevel, kBevel, -kBevel, -kBevel).translated(shiftX, shiftY);
  if (!icon().isNull()) {
    const QPixmap glyph = icon().pixmap(iconSize(), devicePixelRatioF(),
                                        isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::On);
    QRect place(QPoint(), glyph.deviceIndependentSize().toSize());
    place.moveCenter(content.center());
    painter.drawPixmap(place, glyph);
  } else {
    painter.setPen(isEnabled() ? checked.text : checked.disabledText);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  }
}

// A two-pixel frame on the button's edge while it has the focus and the
// keyboard moved it there: outside in the window's text colour, which stands
// out from the style's bevel and the panel, inside in the highlight colour.
void SpeedButton::PaintFocusFrame(QPainter& painter) {
  if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  const QPalette& colours = palette();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colours.color(QPalette::WindowText), 1));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(QPen(colours.color(QPalette::Highlight), 1));
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

SpeedButton* SpeedButton::Neighbour(int key) const {
  const QButtonGroup* buttons = group();
  if (!buttons) return nullptr;
  QList<SpeedButton*> members;
  for (QAbstractButton* member : buttons->buttons()) {
    auto* button = qobject_cast<SpeedButton*>(member);
    if (button && (button == this || (button->isEnabled() && !button->isHidden()))) {
      members << button;
    }
  }
  const qsizetype at = members.indexOf(const_cast<SpeedButton*>(this));
  const auto step = [&](int by) -> SpeedButton* {
    const qsizetype next = at + by;
    return next >= 0 && next < members.size() ? members[next] : nullptr;
  };
  if (key == Qt::Key_Right) return step(1);
  if (key == Qt::Key_Left) return step(-1);
  if (key != Qt::Key_Down && key != Qt::Key_Up) return nullptr;

  // The nearest row below (or above), and in it the nearest button across.
  const QPoint from = Centre(*this);
  const int rowGap = height() / 2;
  const auto rowDistance = [&](const SpeedButton* member) {
    const int down = Centre(*member).y() - from.y();
    return key == Qt::Key_Down ? down : -down;
  };
  int nearestRow = std::numeric_limits<int>::max();
  for (const SpeedButton* member : members) {
    if (rowDistance(member) > rowGap) nearestRow = std::min(nearestRow, rowDistance(member));
  }
  if (nearestRow == std::numeric_limits<int>::max()) return step(key == Qt::Key_Down ? 1 : -1);
  SpeedButton* nearest = nullptr;
  int nearestAcross = std::numeric_limits<int>::max();
  for (SpeedButton* member : members) {
    const int row = rowDistance(member);
    const int across = std::abs(Centre(*member).x() - from.x());
    if (row > rowGap && row - nearestRow <= rowGap && across < nearestAcross) {
      nearest = member;
      nearestAcross = across;
    }
  }
  return nearest;
}

void SpeedButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool arrow =
      key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (!arrow || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QToolButton::keyPressEvent(event);
    return;
  }
  event->accept();
  SpeedButton* next = Neighbour(key);
  if (!next) return;
  next->setFocus(key == Qt::Key_Left || key == Qt::Key_Up ? Qt::BacktabFocusReason
                                                          : Qt::TabFocusReason);
  next->click();
}

// The checked button is its group's Tab stop; the others take the focus by
// mouse and by the arrow keys. (Qt moves the Tab stop to a button that takes
// the focus in the same way.)
void SpeedButton::checkStateSet() {
  QToolButton::checkStateSet();
  if (!isChecked() || !group()) return;
  for (QAbstractButton* member : group()->buttons()) {
    member->setFocusPolicy(member == this ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

}  // namespace app
