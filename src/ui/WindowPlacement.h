#pragma once
// Where the program's windows go on the screen: a window that floats beside
// the main window (Measurements, and any like it) opens next to it where the
// screen has room, else over the trace, and every window opened or restored
// stays within the screen's available area, however small the screen or
// wherever a larger monitor left it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace ui {

// The room left between a window and the main window beside it, in pixels.
inline constexpr int kBesideGap = 8;

// The top-left corner for a window whose frame is `frame` big, beside the
// owner's frame `owner` within `available`: to its right with the tops
// level, else to its left, else below it, else above it, each pulled within
// `available` along the owner's side. Where none fits, from the owner's left
// over `coverable` (the part of the owner it may hide, such as the trace,
// rather than the menu and the controls), a gap below its top, pulled within
// `available`.
QPoint PlaceBeside(QSize frame, QRect owner, QRect coverable, QRect available);

// `frame` moved the least way to lie within `available`; a frame larger than
// `available` keeps its top-left corner (and title bar) inside it.
QPoint KeepWithin(QRect frame, QRect available);

// A window's frame as it was left (`saved`), brought back within `available`:
// no larger than `available` and no smaller than `least`, moved the least
// way to lie within it.
QRect KeepFrameWithin(QRect saved, QSize least, QRect available);

// A main window's size and place, kept in the settings file's `group` (its
// own lines Left, Top, Width, Height and Maximised): restored before it is
// first shown, within the available area of the screen it was left on (or
// its own), no smaller than its least size; nothing stored, or a faulty
// group, leaves it as it is. A failure to save goes to stderr: the place of
// a window is not worth a box.
void RestoreSizeAndPlace(QWidget& window, const QString& group);
void SaveSizeAndPlace(const QWidget& window, const QString& group);

// Moves `window`, about to be shown for the first time, beside `owner`'s
// window, or where the screen has no room for that, over `coverable`.
void ShowBeside(QWidget& window, const QWidget& owner, const QWidget& coverable);

// Leaves `window` at a place restored from before when it lies whole on the
// available area of a screen; else (a smaller screen now, or a monitor gone)
// moves it where it would first open, as ShowBeside does.
void KeepOrShowBeside(QWidget& window, const QWidget& owner, const QWidget& coverable);

}  // namespace ui
