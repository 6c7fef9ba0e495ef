// The main window by keyboard and through assistive technology: Tab stops,
// the arrow keys and Space in the button groups, the focus frame, the menus'
// keys, what a screen reader is told, and the headings' room in any font.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSet>
#include <algorithm>
#include <vector>

#include "app/AppFixture.h"
#include "display/VoltageReadout.h"
#include "support/Frames.h"
#include "ui/FormLook.h"

namespace {

using test_support::AppFixture;
using test_support::FramesOf;
using test_support::WaitUntil;

// A key pressed and released on the widget with the focus.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "something has the focus";
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QWidget* now = QApplication::focusWidget();
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(now ? now : target, &release);
}

QString Focused() {
  const QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QStringLiteral("(none)");
}

class Keyboard : public AppFixture {
 protected:
  // The window shown and active, `first` holding the focus.
  void ShowWithFocusOn(const char* first) {
    window().show();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(window().isActiveWindow());
    Control<QWidget>(first)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(Focused(), first);
  }

  int Calls(const std::string& call) {
    return static_cast<int>(std::count(driver_->calls.begin(), driver_->calls.end(), call));
  }
};

// Tab goes from group to group, stopping at each group's pressed button, and
// round again; Shift+Tab goes back.
TEST_F(Keyboard, TabStopsOnceInEachGroupAtItsPressedButton) {
  Start();
  ShowWithFocusOn("powerOn");
  const QStringList stops = {"timeBase10ms", "syncInternal", "risingEdge",
                             "triggerLevel", "divider1",     "powerOn"};
  QStringList visited;
  for (qsizetype i = 0; i < stops.size(); ++i) {
    Key(Qt::Key_Tab);
    visited << Focused();
  }
  EXPECT_EQ(visited, stops);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "divider1");

  // The stop follows the pressed button, however it was pressed.
  Control("timeBase5ms")->setChecked(true);
  Control("divider100")->click();
  ShowWithFocusOn("powerOn");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "timeBase5ms");
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "divider100");
}

// Which button an arrow key goes to, from where, in the 2 x 6 block of
// recorder and time-base buttons and in the rows of the divider.
TEST_F(Keyboard, TheArrowKeysGoToTheNextButtonOfTheGroupInTheirDirection) {
  Start();
  struct Case {
    const char* from;
    int key;
    const char* to;  // nullptr: nowhere, at the group's end
  };
  const std::vector<Case> cases = {
      {"timeBase10ms", Qt::Key_Right, "timeBase5ms"}, {"timeBase10ms", Qt::Key_Left, "timeBase30ms"},
      {"timeBase10ms", Qt::Key_Up, "timeBase100ms"},  {"timeBase3ms", Qt::Key_Up, "timeBase30ms"},
      {"timeBase100ms", Qt::Key_Up, "recorder5s"},    {"recorder50s", Qt::Key_Down, "recorder5s"},
      {"recorder1s", Qt::Key_Down, "timeBase30ms"},   {"recorder50s", Qt::Key_Up, nullptr},
      {"recorder50s", Qt::Key_Left, nullptr},         {"timeBase3ms", Qt::Key_Right, nullptr},
      {"timeBase3ms", Qt::Key_Down, nullptr},         {"divider1", Qt::Key_Right, "divider10"},
      {"divider10", Qt::Key_Down, "divider100"},      {"divider10", Qt::Key_Up, "divider1"},
      {"syncInternal", Qt::Key_Right, "syncExternal"}, {"fallingEdge", Qt::Key_Left, "risingEdge"},
      {"powerOn", Qt::Key_Right, "powerOff"},         {"powerOff", Qt::Key_Left, "powerOn"},
  };
  for (const Case& c : cases) {
    const app::SpeedButton* next = Control(c.from)->Neighbour(c.key);
    EXPECT_EQ(next ? next->objectName() : QString(), c.to ? QString(c.to) : QString())
        << c.from << " key " << c.key;
  }
  // A disabled button is passed over.
  Control("powerOn")->setEnabled(false);
  EXPECT_EQ(Control("powerOff")->Neighbour(Qt::Key_Left), nullptr);
}

// An arrow key moves to the next button and presses it, Space presses the
// button with the focus: each runs the button's handler as a click does.
TEST_F(Keyboard, ArrowsAndSpacePressTheButtonsAndRunTheirHandlers) {
  Start();
  Connect();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 100));
  ShowWithFocusOn("timeBase10ms");

  Key(Qt::Key_Right);
  EXPECT_EQ(Focused(), "timeBase5ms");
  EXPECT_TRUE(Control("timeBase5ms")->isChecked());
  AwaitFrame();
  EXPECT_EQ(Calls("SetBaudRate(54400)"), 1) << "the time base's handler ran";

  Key(Qt::Key_Space);  // the pressed button again: its handler runs again
  AwaitFrame();
  EXPECT_EQ(Calls("SetBaudRate(54400)"), 2);

  Key(Qt::Key_Up);  // 50ms
  Key(Qt::Key_Up);  // 3s: a recording starts
  EXPECT_EQ(Focused(), "recorder3s");
  EXPECT_FALSE(window().InScopeMode());
  EXPECT_TRUE(window().dataRecorder().Recording());
  Key(Qt::Key_Down);  // back to a time base: the recording ends
  EXPECT_EQ(Focused(), "timeBase50ms");
  EXPECT_TRUE(window().InScopeMode());
  EXPECT_FALSE(window().dataRecorder().Recording());
  AwaitFrame();

  auto* readout = Control<display::VoltageReadout>("readout");
  Control("divider1")->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Right);
  EXPECT_EQ(readout->VoltageMultiplier(), 10);
  Key(Qt::Key_Right);
  EXPECT_EQ(readout->VoltageMultiplier(), 100);
  Key(Qt::Key_Right);  // the end of the row: nothing moves
  EXPECT_EQ(Focused(), "divider100");

  // OFF abandons the frame in flight and asks for none; ON asks again.
  Control("powerOn")->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Right);
  EXPECT_TRUE(Control("powerOff")->isChecked());
  AwaitFrame();
  window().ScopeTick();
  EXPECT_FALSE(window().FrameInFlight());
  Key(Qt::Key_Left);
  EXPECT_TRUE(Control("powerOn")->isChecked());
  EXPECT_TRUE(window().FrameInFlight()) << "ON's handler asked for a frame";
  AwaitFrame();

  // The edge and sync buttons are pressed as well (their state is read by
  // the next frame).
  Control("syncInternal")->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Right);
  EXPECT_TRUE(Control("syncExternal")->isChecked());
  Control("risingEdge")->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Right);
  EXPECT_TRUE(Control("fallingEdge")->isChecked());
}

// A button the keyboard moved to wears a frame that the mouse's does not.
TEST_F(Keyboard, TheKeyboardsFocusIsFramed) {
  Start();
  ShowWithFocusOn("timeBase10ms");
  const auto edge = [](const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> ring;
    for (int x = 0; x < pixels.width(); ++x) {
      ring.push_back(pixels.pixel(x, 0));
      ring.push_back(pixels.pixel(x, pixels.height() - 1));
    }
    for (int y = 0; y < pixels.height(); ++y) {
      ring.push_back(pixels.pixel(0, y));
      ring.push_back(pixels.pixel(pixels.width() - 1, y));
    }
    return ring;
  };
  const auto differing = [](const std::vector<QRgb>& a, const std::vector<QRgb>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      count += std::abs(qGray(a[i]) - qGray(b[i])) >= 60;
    }
    return count;
  };
  for (const char* name : {"timeBase5ms", "timeBase3ms"}) {  // unchecked, then checked
    app::SpeedButton* button = Control(name);
    if (std::string(name) == "timeBase3ms") button->setChecked(true);
    const std::vector<QRgb> plain = edge(button->grab().toImage());
    window().setAttribute(Qt::WA_KeyboardFocusChange, false);
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(differing(edge(button->grab().toImage()), plain), 0) << name << ": by mouse";
    Control<QWidget>("powerOn")->setFocus(Qt::OtherFocusReason);
    Key(Qt::Key_Tab);
    ASSERT_EQ(Focused(), name);
    const std::vector<QRgb> framed = edge(button->grab().toImage());
    EXPECT_GE(differing(framed, plain), static_cast<int>(plain.size()) / 2)
        << name << ": most of its edge changes";
  }
}

// Alt and a letter open each menu; F10 opens the first; the function keys
// stay.
TEST_F(Keyboard, MenusOpenByTheirLettersAndF10) {
  Start();
  QSet<QChar> letters;
  for (QAction* menu : window().menuBar()->actions()) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(menu->text());
    EXPECT_FALSE(mnemonic.isEmpty()) << menu->text().toStdString();
    const qsizetype at = menu->text().indexOf('&');
    ASSERT_GE(at, 0) << menu->text().toStdString();
    EXPECT_FALSE(letters.contains(menu->text()[at + 1].toLower())) << "one letter each";
    letters.insert(menu->text()[at + 1].toLower());
    QSet<QChar> items;
    for (QAction* item : menu->menu()->actions()) {
      if (item->isSeparator()) continue;
      const qsizetype itemAt = item->text().indexOf('&');
      ASSERT_GE(itemAt, 0) << item->text().toStdString();
      EXPECT_FALSE(items.contains(item->text()[itemAt + 1].toLower())) << item->text().toStdString();
      items.insert(item->text()[itemAt + 1].toLower());
    }
  }
  EXPECT_EQ(Control<QAction>("singleAction")->shortcut(), QKeySequence(Qt::Key_F6));
  EXPECT_EQ(Control<QAction>("measurementsAction")->shortcut(), QKeySequence(Qt::Key_F5));

  window().show();
  QApplication::setActiveWindow(&window());
  EXPECT_EQ(window().menuBar()->activeAction(), nullptr);
  QAction* f10 = Control<QAction>("openMenuAction");
  ASSERT_NE(f10, nullptr);
  EXPECT_EQ(f10->shortcut(), QKeySequence(Qt::Key_F10));
  f10->trigger();
  ASSERT_NE(window().menuBar()->activeAction(), nullptr);
  EXPECT_EQ(window().menuBar()->activeAction(), window().menuBar()->actions().first());
  window().menuBar()->activeAction()->menu()->close();
}

// Assistive technology sees each exclusive group's buttons as radio buttons,
// checked or not, and its "press" action runs the handler as a click.
TEST_F(Keyboard, TheButtonsAreRadioButtonsToAssistiveTechnology) {
  Start();
  for (const char* name :
       {"recorder50s", "timeBase10ms", "syncExternal", "risingEdge", "divider100", "powerOff"}) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Control(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->role(), QAccessible::RadioButton) << name;
    EXPECT_TRUE(button->state().checkable) << name;
    EXPECT_TRUE(button->state().focusable) << name;
    EXPECT_EQ(button->state().checked, Control(name)->isChecked()) << name;
    EXPECT_FALSE(button->text(QAccessible::Name).isEmpty()) << name;
  }
  QAccessibleInterface* rising = QAccessible::queryAccessibleInterface(Control("risingEdge"));
  EXPECT_EQ(rising->text(QAccessible::Name), "Rising edge");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Control("timeBase5ms"))->text(QAccessible::Name),
            "5ms");

  QAccessibleInterface* divider = QAccessible::queryAccessibleInterface(Control("divider10"));
  QAccessibleActionInterface* actions = divider->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(Control("divider10")->isChecked());
  EXPECT_TRUE(divider->state().checked);
  EXPECT_EQ(Control<display::VoltageReadout>("readout")->VoltageMultiplier(), 10)
      << "the handler ran";
}

// The readout tells a screen reader its reading: in its name, after
// "Voltage", and as its value in volts, following the digits.
TEST_F(Keyboard, TheReadoutsReadingReachesAssistiveTechnology) {
  Start();
  Connect();
  auto* readout = Control<display::VoltageReadout>("readout");
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(readout);
  ASSERT_NE(view, nullptr);
  QAccessibleValueInterface* value = view->valueInterface();
  ASSERT_NE(value, nullptr);

  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 76));  // 0.500 V
  ScopeTick();
  EXPECT_EQ(readout->text(), "0.500");
  EXPECT_EQ(view->text(QAccessible::Name), "Voltage 0.500 V");
  EXPECT_NEAR(value->currentValue().toDouble(), 0.5, 1e-9);

  Control("divider100")->click();
  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 178));  // -50.000 V
  ScopeTick();
  EXPECT_EQ(view->text(QAccessible::Name), "Voltage -50.000 V");
  EXPECT_NEAR(value->currentValue().toDouble(), -50.0, 1e-9);
  EXPECT_LE(value->minimumValue().toDouble(), -50.0);

  driver_->readStream = FramesOf(std::vector<std::uint8_t>(400, 255));  // the converter's end
  ScopeTick();
  EXPECT_EQ(view->text(QAccessible::Name), "Voltage -125.490 V, over range");
}

// "TIME/DIV" and the "Recorder" heading, side by side one a line apart, keep
// at least 4 pixels of air between their letters in the window's font and
// in the fonts that may stand in for it.
TEST_F(AppFixture, TheTimeDivAndRecorderHeadingsKeepApartInAnyFont) {
  Start();
  const auto heading = [this](const QString& text) {
    for (QLabel* label : window().findChildren<QLabel*>()) {
      if (label->text() == text) return label;
    }
    return static_cast<QLabel*>(nullptr);
  };
  QLabel* timeDiv = heading("TIME/DIV");
  QLabel* recorder = heading("Recorder");
  ASSERT_TRUE(timeDiv && recorder);
  EXPECT_EQ(recorder->y(), 56) << "the layout stays as it was";

  // The letters' box in panel pixels: where the label's picture differs from
  // its background.
  const auto ink = [](QLabel& label) {
    const QImage picture = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    const int background = qGray(label.palette().color(QPalette::Window).rgb());
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (std::abs(qGray(picture.pixel(x, y)) - background) > 60) box |= QRect(x, y, 1, 1);
    return QRectF(label.pos() + QPointF(box.left(), box.top()) / ratio, QSizeF(box.size()) / ratio);
  };

  std::vector<QFont> fonts = {ui::FormFont()};
  for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(11);
    fonts.push_back(font);
  }
  for (const QFont& font : fonts) {
    window().setFont(font);
    const QRectF left = ink(*timeDiv);
    const QRectF right = ink(*recorder);
    ASSERT_FALSE(left.isEmpty() || right.isEmpty()) << font.family().toStdString();
    // Apart across, or apart down the panel, whichever leaves more room
    // (corner to corner, both are about nothing).
    const qreal air = std::max(right.left() - left.right(), right.top() - left.bottom());
    EXPECT_GE(air, 4.0) << font.family().toStdString() << ": " << timeDiv->geometry().x() << "+"
                        << timeDiv->width() << ", Recorder at " << recorder->x();
    EXPECT_LE(recorder->geometry().right(), 153) << "over its rule";
  }
}

}  // namespace
