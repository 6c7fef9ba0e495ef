#include "display/SpectrumPlot.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

namespace display {

namespace {

// Room around the plot for the texts: levels at the left, frequencies
// below, the peak and the marker above.
constexpr int kLeftMargin = 46;
constexpr int kRightMargin = 10;
constexpr int kTopMargin = 20;
constexpr int kBottomMargin = 20;
constexpr int kTextPixels = 11;
constexpr double kGridStepDb = 10.0;

const QColor kFace(0, 0, 0);
const QColor kGrid(64, 64, 64);
const QColor kAxisText(190, 190, 190);
constexpr QRgb kLine = 0xFFFFFF00;  // the scope trace's yellow
constexpr QRgb kPeak = 0xFFFF6060;
const QColor kMarker(0, 220, 255);

// A 1-2-5 step giving about `wanted` divisions of `span`.
double TickStep(double span, int wanted) {
  const double raw = span / wanted;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * magnitude >= raw) return m * magnitude;
  }
  return 10 * magnitude;
}

// An axis label: "500 Hz", "1.5 kHz".
QString TickText(double hertz, const QLocale& locale) {
  if (hertz >= 1000) return locale.toString(hertz / 1000, 'g', 4) + QStringLiteral(" kHz");
  return locale.toString(hertz, 'g', 4) + QStringLiteral(" Hz");
}

}  // namespace

QString FrequencyText(double hertz, const QLocale& locale) {
  if (std::abs(hertz) >= 1000)
    return locale.toString(hertz / 1000, 'f', 3) + QStringLiteral(" kHz");
  return locale.toString(hertz, 'f', 1) + QStringLiteral(" Hz");
}

QString LevelText(double dbv, const QLocale& locale) {
  return locale.toString(dbv, 'f', 2) + QStringLiteral(" dBV");
}

SpectrumPlot::SpectrumPlot(const QLocale& locale, QWidget* parent)
    : QWidget(parent), locale_(locale) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont small = font();
  small.setPixelSize(kTextPixels);
  setFont(small);
  setAccessibleDescription(
      tr("Levels in dBV over frequency; the peak and the marker are written above the plot"));
  const auto makeLabel = [this](const char* name, const QString& accessible, const QColor& colour,
                                Qt::Alignment alignment) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(accessible);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->hide();
    return label;
  };
  peakLabel_ = makeLabel("peakText", tr("Peak"), QColor::fromRgb(kPeak), Qt::AlignLeft);
  markerLabel_ = makeLabel("markerText", tr("Marker"), kMarker, Qt::AlignRight);
}

void SpectrumPlot::SetSpectrum(const measure::Spectrum& spectrum, double topDbv) {
  levels_.assign(spectrum.levelsDbv.begin(), spectrum.levelsDbv.end());
  sampleRateHz_ = spectrum.sampleRateHz;
  binHz_ = spectrum.binHz;
  peak_ = spectrum.peak;
  topDbv_ = topDbv;
  if (marker_ && *marker_ >= levels_.size()) marker_.reset();
  ShowTexts();
  composed_ = false;
  // A hidden plot draws its picture when it is next shown.
  if (!isVisible()) return;
  // Only the plot changes, unless its axes did.
  update(Compose() ? rect() : PlotArea());
}

QString SpectrumPlot::PeakText() const {
  if (!peak_) return {};
  return QStringLiteral("Peak %1  %2")
      .arg(FrequencyText(peak_->frequencyHz, locale_), LevelText(peak_->levelDbv, locale_));
}

QString SpectrumPlot::MarkerText() const {
  if (!marker_ || *marker_ >= levels_.size()) return {};
  return QStringLiteral("Marker %1  %2")
      .arg(FrequencyText(binHz_ * static_cast<double>(*marker_), locale_),
           LevelText(levels_[*marker_], locale_));
}

// The texts are made again only when what they show has changed at the
// precision they show it (a tenth of a hertz, a hundredth of a decibel).
void SpectrumPlot::ShowTexts() {
  const auto show = [](QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
    if (label->isHidden() != text.isEmpty()) label->setVisible(!text.isEmpty());
  };
  const auto shown = [](double hertz, double dbv) {
    return std::optional<std::pair<long long, long long>>(std::in_place, std::llround(hertz * 10),
                                                          std::llround(dbv * 100));
  };
  const auto peak = peak_ ? shown(peak_->frequencyHz, peak_->levelDbv) : std::nullopt;
  if (peak != peakShown_ || peakLabel_->text().isEmpty() == peak.has_value()) {
    peakShown_ = peak;
    show(peakLabel_, PeakText());
  }
  const bool marked = marker_ && *marker_ < levels_.size();
  const auto marker =
      marked ? shown(binHz_ * static_cast<double>(*marker_), levels_[*marker_]) : std::nullopt;
  if (marker != markerShown_ || markerLabel_->text().isEmpty() == marker.has_value()) {
    markerShown_ = marker;
    show(markerLabel_, MarkerText());
  }
}

QRect SpectrumPlot::PlotArea() const {
  return QRect(kLeftMargin, kTopMargin, std::max(1, width() - kLeftMargin - kRightMargin),
               std::max(1, height() - kTopMargin - kBottomMargin));
}

double SpectrumPlot::Nyquist() const {
  return levels_.size() < 2 ? 0 : sampleRateHz_ / 2;
}

double SpectrumPlot::XOfFrequency(double hertz) const {
  const QRect area = PlotArea();
  const double nyquist = Nyquist();
  return area.left() + (nyquist > 0 ? hertz / nyquist : 0) * area.width();
}

double SpectrumPlot::YOfLevel(double dbv) const {
  const QRect area = PlotArea();
  const double below = std::clamp(topDbv_ - dbv, 0.0, kSpectrumRangeDb);
  return area.top() + below / kSpectrumRangeDb * area.height();
}

std::optional<std::size_t> SpectrumPlot::BinAt(double x) const {
  const QRect area = PlotArea();
  if (levels_.size() < 2 || x < area.left() || x > area.left() + area.width()) {
    return std::nullopt;
  }
  const double hertz = (x - area.left()) / area.width() * Nyquist();
  const auto bin = std::lround(hertz / binHz_);
  return static_cast<std::size_t>(std::clamp<long>(bin, 0, static_cast<long>(levels_.size() - 1)));
}

bool SpectrumPlot::PrepareBackground() {
  const qreal ratio = devicePixelRatioF();
  const double nyquist = Nyquist();
  if (backgroundSize_ == size() && backgroundRatio_ == ratio && backgroundNyquist_ == nyquist &&
      backgroundTop_ == topDbv_ && !background_.isNull()) {
    return false;
  }
  backgroundSize_ = size();
  backgroundRatio_ = ratio;
  backgroundNyquist_ = nyquist;
  backgroundTop_ = topDbv_;
  background_ = QImage(size() * ratio, QImage::Format_RGB32);
  background_.setDevicePixelRatio(ratio);
  background_.fill(kFace);

  QPainter painter(&background_);
  painter.setFont(font());
  const QRect area = PlotArea();
  const QFontMetrics metrics(font());
  // Levels: a line every 10 dB, a label every 20.
  for (double below = 0; below <= kSpectrumRangeDb + 1e-9; below += kGridStepDb) {
    const double level = topDbv_ - below;
    const int y = static_cast<int>(std::lround(YOfLevel(level)));
    painter.setPen(kGrid);
    painter.drawLine(area.left(), y, area.left() + area.width(), y);
    if (std::fmod(below, 2 * kGridStepDb) == 0) {
      painter.setPen(kAxisText);
      const QString text = locale_.toString(level, 'f', 0);
      painter.drawText(QRect(0, y - metrics.height() / 2, kLeftMargin - 4, metrics.height()),
                       Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }
  painter.setPen(kAxisText);
  painter.drawText(QRect(0, 2, kLeftMargin - 4, metrics.height()), Qt::AlignRight, "dBV");
  // Frequencies: about six divisions, 1-2-5 apart.
  if (nyquist > 0) {
    const double step = TickStep(nyquist, 6);
    for (double f = 0; f <= nyquist * (1 + 1e-9); f += step) {
      const int x = static_cast<int>(std::lround(XOfFrequency(f)));
      painter.setPen(kGrid);
      painter.drawLine(x, area.top(), x, area.top() + area.height());
      painter.setPen(kAxisText);
      const QString text = TickText(f, locale_);
      const int textWidth = metrics.horizontalAdvance(text);
      const int left = std::clamp(x - textWidth / 2, 0, width() - textWidth);
      painter.drawText(left, area.top() + area.height() + metrics.ascent() + 3, text);
    }
  } else {
    painter.setPen(kAxisText);
    painter.drawText(area, Qt::AlignCenter, tr("No spectrum yet: it follows the scope's frames"));
  }
  painter.setPen(kGrid);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  painter.end();
  picture_ = background_.copy();
  shownTop_.clear();
  shownBottom_.clear();
  peakMark_.reset();
  LearnGrid();
  return true;
}

// Inside the plot the background is the face with the grid's rows and
// columns across it: a pixel the line leaves is put back from two small
// tables instead of from the background picture, which halves the memory a
// new line touches. Where the background is anything else, it is read.
void SpectrumPlot::LearnGrid() {
  const int rows = background_.height();
  const int columns = background_.width();
  const QRgb face = kFace.rgb();
  const QRgb grid = kGrid.rgb();
  std::vector<int> gridInRow(static_cast<std::size_t>(rows), 0);
  std::vector<int> gridInColumn(static_cast<std::size_t>(columns), 0);
  for (int y = 0; y < rows; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(background_.constScanLine(y));
    for (int x = 0; x < columns; ++x) {
      if (line[x] == grid) {
        ++gridInRow[static_cast<std::size_t>(y)];
        ++gridInColumn[static_cast<std::size_t>(x)];
      }
    }
  }
  // A grid line runs across the whole plot; text is never that long.
  const QRect area = PlotArea();
  const qreal ratio = background_.devicePixelRatio();
  const int across = static_cast<int>(area.width() * ratio * 0.9);
  const int down = static_cast<int>(area.height() * ratio * 0.9);
  gridRows_.assign(static_cast<std::size_t>(rows), 0);
  gridColumns_.assign(static_cast<std::size_t>(columns), 0);
  for (int y = 0; y < rows; ++y)
    gridRows_[static_cast<std::size_t>(y)] = gridInRow[static_cast<std::size_t>(y)] >= across;
  for (int x = 0; x < columns; ++x) {
    gridColumns_[static_cast<std::size_t>(x)] = gridInColumn[static_cast<std::size_t>(x)] >= down;
  }
  // Trusted only where it tells every pixel of the plot right.
  plainGround_ = true;
  const int left = static_cast<int>(std::lround(area.left() * ratio));
  const int top = static_cast<int>(std::lround(area.top() * ratio));
  const int right =
      std::min(columns, static_cast<int>(std::lround((area.left() + area.width()) * ratio)));
  const int bottom =
      std::min(rows, static_cast<int>(std::lround((area.top() + area.height()) * ratio)));
  for (int y = top; y < bottom && plainGround_; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(background_.constScanLine(y));
    for (int x = left; x < right; ++x) {
      const bool onGrid =
          gridRows_[static_cast<std::size_t>(y)] || gridColumns_[static_cast<std::size_t>(x)];
      if (line[x] != (onGrid ? grid : face)) {
        plainGround_ = false;
        break;
      }
    }
  }
}

bool SpectrumPlot::Compose() {
  const bool anew = PrepareBackground();
  composed_ = true;
  const qreal ratio = backgroundRatio_;
  const QRect area = PlotArea();
  const int left = static_cast<int>(std::lround(area.left() * ratio));
  const int columns = std::max(1, static_cast<int>(std::lround(area.width() * ratio)));
  const int top = static_cast<int>(std::lround(area.top() * ratio));
  const int bottom =
      std::max(top, static_cast<int>(std::lround((area.top() + area.height()) * ratio)) - 1);
  const auto count = static_cast<std::size_t>(columns);
  if (shownTop_.size() != count) {
    shownTop_.assign(count, INT_MAX);
    shownBottom_.assign(count, INT_MIN);
  }
  // The pixels are reached through the rows' start, not QImage's per-row
  // calls: a column's run spans many rows.
  QRgb* const pixels = reinterpret_cast<QRgb*>(picture_.bits());
  const QRgb* const ground = reinterpret_cast<const QRgb*>(background_.constBits());
  const qsizetype stride = picture_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const QRgb face = kFace.rgb();
  const QRgb grid = kGrid.rgb();
  const auto restore = [&](int x, int from, int to) {
    if (from > to) return;
    if (!plainGround_) {
      for (qsizetype at = from * stride + x; at <= to * stride + x; at += stride) {
        pixels[at] = ground[at];
      }
      return;
    }
    if (gridColumns_[static_cast<std::size_t>(x)]) {
      for (qsizetype at = from * stride + x; at <= to * stride + x; at += stride) {
        pixels[at] = grid;
      }
      return;
    }
    qsizetype at = from * stride + x;
    for (int y = from; y <= to; ++y, at += stride) {
      pixels[at] = gridRows_[static_cast<std::size_t>(y)] ? grid : face;
    }
  };
  const auto paint = [&](int x, int from, int to, QRgb colour) {
    for (qsizetype at = from * stride + x; at <= to * stride + x; at += stride) {
      pixels[at] = colour;
    }
  };

  // The old peak mark goes first; the line in its column is drawn again whole.
  int markColumn = -1;
  if (peakMark_) {
    restore(peakMark_->x, peakMark_->top, peakMark_->bottom);
    markColumn = peakMark_->x - left;
    peakMark_.reset();
  }

  // The line as one vertical run per pixel column: each segment between two
  // bins covers the columns it crosses, with the heights it passes there.
  columnTop_.assign(count, INT_MAX);
  columnBottom_.assign(count, INT_MIN);
  const double rowsPerDb = area.height() * ratio / kSpectrumRangeDb;
  const auto rowOf = [&](double dbv) {
    return area.top() * ratio + std::clamp(topDbv_ - dbv, 0.0, kSpectrumRangeDb) * rowsPerDb;
  };
  const auto reach = [&](int column, double y) {
    if (column < 0 || column >= columns) return;
    const int row = std::clamp(static_cast<int>(y + 0.5), top, bottom);
    auto& upper = columnTop_[static_cast<std::size_t>(column)];
    auto& lower = columnBottom_[static_cast<std::size_t>(column)];
    upper = std::min(upper, row);
    lower = std::max(lower, row);
  };
  const double columnsPerHertz = Nyquist() > 0 ? area.width() * ratio / Nyquist() : 0;
  if (levels_.size() >= 2) {
    const double columnsPerBin = binHz_ * columnsPerHertz;
    double lastX = 0;
    double lastY = rowOf(levels_[0]);
    for (std::size_t k = 1; k < levels_.size(); ++k) {
      const double x = columnsPerBin * static_cast<double>(k);
      const double y = rowOf(levels_[k]);
      const int first = static_cast<int>(lastX + 0.5);
      const int last = static_cast<int>(x + 0.5);
      if (last - first <= 1) {
        // A segment within one or two columns (bins about as many as
        // columns): both take its whole height, so the line stays joined.
        for (int column = first; column <= last; ++column) {
          reach(column, lastY);
          reach(column, y);
        }
      } else {
        const double slope = (y - lastY) / (x - lastX);
        for (int column = first; column <= last; ++column) {
          // Where the segment enters and leaves this column.
          const double from = std::clamp(column - 0.5, lastX, x);
          const double to = std::clamp(column + 0.5, lastX, x);
          reach(column, lastY + slope * (from - lastX));
          reach(column, lastY + slope * (to - lastX));
        }
      }
      lastX = x;
      lastY = y;
    }
  }

  // Only what differs is touched: the old run's pixels outside the new one
  // get the grid back, the new run's outside the old one the line.
  for (std::size_t column = 0; column < count; ++column) {
    const int x = left + static_cast<int>(column);
    int oldTop = shownTop_[column];
    int oldBottom = shownBottom_[column];
    const int newTop = columnTop_[column];
    const int newBottom = columnBottom_[column];
    if (static_cast<int>(column) == markColumn) {
      restore(x, oldTop, oldBottom);
      oldTop = INT_MAX;
      oldBottom = INT_MIN;
    }
    if (newTop > newBottom) {
      restore(x, oldTop, oldBottom);
    } else if (oldTop > oldBottom) {
      paint(x, newTop, newBottom, kLine);
    } else {
      restore(x, oldTop, std::min(oldBottom, newTop - 1));
      restore(x, std::max(oldTop, newBottom + 1), oldBottom);
      paint(x, newTop, std::min(newBottom, oldTop - 1), kLine);
      paint(x, std::max(newTop, oldBottom + 1), newBottom, kLine);
    }
    shownTop_[column] = newTop;
    shownBottom_[column] = newBottom;
  }

  // The peak: a short red mark above its bin.
  if (peak_ && peak_->bin < levels_.size()) {
    const int column =
        std::clamp(static_cast<int>(peak_->frequencyHz * columnsPerHertz + 0.5), 0, columns - 1);
    const double y = rowOf(peak_->levelDbv);
    const Run mark{left + column, std::clamp(static_cast<int>(y - 10 * ratio + 0.5), top, bottom),
                   std::clamp(static_cast<int>(y - 3 * ratio + 0.5), top, bottom)};
    paint(mark.x, mark.top, mark.bottom, kPeak);
    peakMark_ = mark;
  }
  return anew;
}

const QImage& SpectrumPlot::Picture() {
  if (!composed_ || background_.isNull()) Compose();
  return picture_;
}

void SpectrumPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int half = (width() - kLeftMargin - kRightMargin) / 2;
  peakLabel_->setGeometry(kLeftMargin, 0, half, kTopMargin);
  markerLabel_->setGeometry(kLeftMargin + half, 0, width() - kRightMargin - kLeftMargin - half,
                            kTopMargin);
  composed_ = false;
}

void SpectrumPlot::paintEvent(QPaintEvent* event) {
  const QImage& picture = Picture();
  QPainter painter(this);
  const QRect dirty = event->rect();
  const qreal ratio = picture.devicePixelRatio();
  painter.drawImage(
      dirty, picture,
      QRectF(dirty.x() * ratio, dirty.y() * ratio, dirty.width() * ratio, dirty.height() * ratio));
  if (marker_ && *marker_ < levels_.size()) {
    const QRect area = PlotArea();
    const double x = XOfFrequency(binHz_ * static_cast<double>(*marker_));
    painter.setPen(QPen(kMarker, 0, Qt::DashLine));
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.top() + area.height()));
    painter.drawEllipse(QPointF(x, YOfLevel(levels_[*marker_])), 3, 3);
  }
}

void SpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
  MoveMarker(BinAt(event->position().x()));
  QWidget::mouseMoveEvent(event);
}

void SpectrumPlot::leaveEvent(QEvent* event) {
  MoveMarker(std::nullopt);
  QWidget::leaveEvent(event);
}

void SpectrumPlot::keyPressEvent(QKeyEvent* event) {
  if (levels_.size() < 2) {
    QWidget::keyPressEvent(event);
    return;
  }
  const std::size_t last = levels_.size() - 1;
  const std::size_t from = marker_.value_or(peak_ ? peak_->bin : 0);
  const std::size_t step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
  switch (event->key()) {
    case Qt::Key_Left:
      MoveMarker(from > step ? from - step : 0);
      break;
    case Qt::Key_Right:
      MoveMarker(std::min(last, from + step));
      break;
    case Qt::Key_Home:
      MoveMarker(peak_ ? peak_->bin : 0);
      break;
    case Qt::Key_Escape:
      if (!marker_) {
        QWidget::keyPressEvent(event);
        return;
      }
      MoveMarker(std::nullopt);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void SpectrumPlot::MoveMarker(std::optional<std::size_t> bin) {
  if (bin == marker_) return;
  marker_ = bin;
  ShowTexts();
  update(PlotArea());
}

}  // namespace display
