/*
 * The latest frame is copied and marked stale, and it is analysed and plotted only while the
 * window is visible. A new window function marks the same frame stale again, and showing the
 * window works off whatever mark is left, so many frames arriving while it is hidden cost one
 * analysis. Placement hangs on placed_: it is set by a restored position or by the first automatic
 * placing, it makes later shows keep a position that still fits, and without it no position is
 * saved. RestorePlacement therefore sets everything up before it calls show().
 */
#include "app/SpectrumWindow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdio>

#include "display/SpectrumPlot.h"
#include "measure/Measurements.h"
#include "ui/ErrorBox.h"
#include "ui/SettingsStore.h"
#include "ui/WindowPlacement.h"

namespace app {

namespace {

// RestorePlacement and SavePlacement share these names; changing one makes values already stored
// under it unreachable.
constexpr char kGroup[] = "Spectrum";
constexpr char kOpenKey[] = "Open";
constexpr char kLeftKey[] = "Left";
constexpr char kTopKey[] = "Top";
constexpr char kWidthKey[] = "Width";
constexpr char kHeightKey[] = "Height";
constexpr char kWindowKey[] = "Window";

}  // namespace

SpectrumWindow::SpectrumWindow(const QLocale& locale, QWidget* owner) : QWidget(owner, Qt::Tool) {
  setWindowTitle(QStringLiteral("Tarvix Spectrum"));
  setObjectName(QStringLiteral("spectrumWindow"));
  auto* layout = new QVBoxLayout(this);
  auto* choices = new QHBoxLayout;
  auto* label = new QLabel(tr("&Window function:"), this);
  windowChoice_ = new QComboBox(this);
  windowChoice_->setObjectName(QStringLiteral("windowFunction"));
  // The first item added becomes the current one, so Hann is the default. Each item carries the
  // name from measure as its data; lookups and the settings go by that name, independent of the
  // item's order and its translated text.
  windowChoice_->addItem(
      tr("Hann"), QString::fromLatin1(measure::SpectrumWindowName(measure::SpectrumWindow::kHann)));
  windowChoice_->addItem(
      tr("Flat-top (levels)"),
      QString::fromLatin1(measure::SpectrumWindowName(measure::SpectrumWindow::kFlatTop)));
  windowChoice_->addItem(
      tr("Rectangular"),
      QString::fromLatin1(measure::SpectrumWindowName(measure::SpectrumWindow::kRectangular)));
  windowChoice_->setAccessibleName(tr("Window function"));
  windowChoice_->setToolTip(
      tr("Hann for most signals; flat-top reads a sine's level within 0.02 dB; rectangular for "
         "signals whose periods fit the frame"));
  label->setBuddy(windowChoice_);
  choices->addWidget(label);
  choices->addWidget(windowChoice_);
  choices->addStretch();
  layout->addLayout(choices);

  plot_ = new display::SpectrumPlot(locale, this);
  plot_->setObjectName(QStringLiteral("spectrumPlot"));
  plot_->setAccessibleName(tr("Spectrum"));
  plot_->setToolTip(
      tr("Levels in dBV (RMS volts at the probe) over frequency. The marker "
         "follows the mouse; Left and Right move it, Home puts it on the peak"));
  layout->addWidget(plot_, 1);

  connect(windowChoice_, &QComboBox::currentIndexChanged, this, [this] {
    // Before the first frame there is nothing to analyse, so the mark stays off and Refresh
    // returns at once. In a hidden window the mark waits for showEvent.
    stale_ = haveFrame_;
    if (isVisible()) Refresh();
  });
}

measure::SpectrumWindow SpectrumWindow::WindowFunction() const {
  return measure::SpectrumWindowByName(windowChoice_->currentData().toString().toStdString())
      .value_or(measure::SpectrumWindow::kHann);
}

void SpectrumWindow::SetWindowFunction(measure::SpectrumWindow window) {
  const int index =
      windowChoice_->findData(QString::fromLatin1(measure::SpectrumWindowName(window)));
  // A name not in the list gives -1 and leaves the choice as it is. A real change emits
  // currentIndexChanged, which does the refreshing.
  if (index >= 0) windowChoice_->setCurrentIndex(index);
}

double SpectrumWindow::TopDbv(std::int32_t dividerFactor) {
  const double fullScale = std::abs(measure::SampleVolts(0, dividerFactor));
  // Dividing by 10 before rounding up gives whole steps of 10 dB: 5 V is 13.98 dBV, which becomes
  // 1.398, then 2, then a top of 20. The volts must not be zero, whose logarithm is minus
  // infinity.
  return std::ceil(20 * std::log10(fullScale) / 10) * 10;
}

void SpectrumWindow::ShowFrame(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                               double secondsPerSample, std::int32_t dividerFactor) {
  // Copied, because the span is only borrowed for the call while the frame may be analysed much
  // later.
  frame_.samples.assign(samples.begin(), samples.end());
  frame_.decodedCount = decodedCount;
  frame_.secondsPerSample = secondsPerSample;
  frame_.dividerFactor = dividerFactor;
  haveFrame_ = true;
  stale_ = true;
  if (isVisible()) Refresh();
}

void SpectrumWindow::Refresh() {
  if (!stale_) return;
  stale_ = false;
  const measure::Spectrum& spectrum =
      analyser_.Analyse(frame_.samples, frame_.decodedCount, frame_.secondsPerSample,
                        frame_.dividerFactor, WindowFunction());
  plot_->SetSpectrum(spectrum, TopDbv(frame_.dividerFactor));
}

void SpectrumWindow::showEvent(QShowEvent* event) {
  Refresh();
  // Without an owner there is no window to stand beside, so the position is left alone. The signal
  // goes out last, when plot and place are settled.
  if (parentWidget()) Place();
  QWidget::showEvent(event);
  emit visibilityChanged(true);
}

// A restored place stays where it lies whole on a screen. Otherwise, as when
// first shown: below the main window where the screen has room, else to its
// left, above it or to its right (level with its bottom, clear of the
// Measurements window beside its top); where none has room, below it pulled
// within the screen. A window larger than the screen is made to fit.
void SpectrumWindow::Place() {
  // The owner may be a widget inside the main window; the placing goes by its top-level window.
  const QWidget& owner = *parentWidget()->window();
  const QScreen* screen = owner.screen() ? owner.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // Before its first show a window has no frame of its own; the main
  // window's is drawn alike.
  const QRect ownFrame = frameGeometry();
  // The frame's thickness on each side, title bar included. It is needed because resize() counts
  // without the frame while move() counts with it.
  QMargins margins(geometry().left() - ownFrame.left(), geometry().top() - ownFrame.top(),
                   ownFrame.right() - geometry().right(), ownFrame.bottom() - geometry().bottom());
  if (margins.isNull()) {
    const QRect frame = owner.frameGeometry();
    const QRect inside = owner.geometry();
    margins = QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                       frame.right() - inside.right(), frame.bottom() - inside.bottom());
  }
  // The largest inside that still fits with its frame: a free area of 1920 x 1040 and margins of
  // 8, 31, 8 and 8 leave 1904 x 1001.
  const QSize room = available.size().shrunkBy(margins);
  if (width() > room.width() || height() > room.height()) {
    resize(std::min(width(), room.width()), std::min(height(), room.height()));
  }
  const QSize size = this->size().grownBy(margins);
  if (placed_) {
    const QRect frame(frameGeometry().topLeft(), size);
    // Every screen is tried, not just the main window's, so a window put on a second monitor stays
    // there.
    for (const QScreen* each : QGuiApplication::screens()) {
      if (each->availableGeometry().contains(frame)) return;
    }
  }
  const QRect main = owner.frameGeometry();
  // In order of preference, each the corner of the whole frame. QRect's bottom() is the last row
  // inside, hence the + 1: a main window at y 100 with height 600 has bottom() 699, so the row
  // below is 700. In the last place a frame 400 high starts at 300 and ends level with it.
  const std::array<QPoint, 4> places = {
      QPoint(main.left(), main.bottom() + 1 + ui::kBesideGap),
      QPoint(main.left() - ui::kBesideGap - size.width(), main.top()),
      QPoint(main.left(), main.top() - ui::kBesideGap - size.height()),
      QPoint(main.right() + 1 + ui::kBesideGap, main.bottom() + 1 - size.height())};
  // The fallback, kept only when the loop finds no place that fits whole.
  QPoint chosen = ui::KeepWithin(QRect(places.front(), size), available);
  for (const QPoint& place : places) {
    if (available.contains(QRect(place, size))) {
      chosen = place;
      break;
    }
  }
  move(chosen);
  placed_ = true;
}

void SpectrumWindow::hideEvent(QHideEvent* event) {
  // Closing the window hides it too, so listeners hear of that through the same signal.
  QWidget::hideEvent(event);
  emit visibilityChanged(false);
}

void SpectrumWindow::RestorePlacement() {
  try {
    const ui::SettingsStore store;
    // Text that is not a whole number gives nothing instead of 0, so a damaged entry cannot move
    // the window to the corner or shrink it.
    const auto number = [&](const char* key) -> std::optional<int> {
      bool ok = false;
      const int value = store.ReadText(kGroup, key).toInt(&ok);
      return ok ? std::optional<int>(value) : std::nullopt;
    };
    const auto width = number(kWidthKey);
    const auto height = number(kHeightKey);
    if (width && height && *width > 0 && *height > 0) resize(*width, *height);
    const auto left = number(kLeftKey);
    const auto top = number(kTopKey);
    if (left && top) {
      move(*left, *top);
      // Tells Place, which runs inside show() below, to keep this position if it lies whole on a
      // screen.
      placed_ = true;
    }
    if (const auto window =
            measure::SpectrumWindowByName(store.ReadText(kGroup, kWindowKey).toStdString())) {
      SetWindowFunction(*window);
    }
    // Last, since showing analyses and places the window with the values set above.
    if (store.ReadText(kGroup, kOpenKey) == QStringLiteral("true")) show();
  } catch (const ui::AppError&) {
    // A faulty group keeps the defaults: closed, placed when first shown, Hann.
  }
}

void SpectrumWindow::SavePlacement() const {
  try {
    ui::SettingsStore store;
    // Reads the present state, so this must run before shutdown hides the window, or it is stored
    // as closed.
    store.WriteText(kGroup, kOpenKey,
                    isVisible() ? QStringLiteral("true") : QStringLiteral("false"));
    // A window never placed has no position worth keeping. pos() includes the frame, as move()
    // does, and width() and height() leave it out, as resize() does; mixing them would shift or
    // grow the window from run to run.
    if (placed_) {
      store.WriteText(kGroup, kLeftKey, QString::number(pos().x()));
      store.WriteText(kGroup, kTopKey, QString::number(pos().y()));
    }
    store.WriteText(kGroup, kWidthKey, QString::number(width()));
    store.WriteText(kGroup, kHeightKey, QString::number(height()));
    store.WriteText(kGroup, kWindowKey,
                    QString::fromLatin1(measure::SpectrumWindowName(WindowFunction())));
    store.Commit();
  } catch (const ui::AppError& error) {
    std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(ui::ErrorLineText(error)));
  }
}

}  // namespace app
