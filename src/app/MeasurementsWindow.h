#pragma once
// The Measurements window (View > Measurements, F5): a small window that
// floats beside the main window and shows, large enough to read from a step
// back, what the scope measures on each frame drawn, or in recorder mode the
// last row in volts and the minimum, maximum and mean of the rows so far.
// It shows what it is given and keeps the rows' figures; whether it is open
// and where it stands are kept in the settings file's [Measurements] group.

#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "display/TraceCursors.h"
#include "measure/Measurements.h"

namespace app {

// A value with its unit and an SI prefix, four significant digits, in the
// locale's digits ("49.99 Hz", "20.00 ms", "-707.1 mV", "0 V").
QString QuantityText(double value, const QString& unit, const QLocale& locale);
// The same value as a plain number in its base unit, four significant
// digits, the locale's decimal separator and no group separators, for a
// spreadsheet ("49.99", "0.02000", "-0.7071", "0"); empty when not finite.
QString BaseUnitNumber(double value, const QLocale& locale);

// A scope frame as the Measurements window took it, kept until it is
// measured. (At namespace scope: clang cannot default-construct a nested
// struct with member initializers inside std::optional.)
struct ShownScopeFrame {
  std::vector<std::uint8_t> samples;
  std::size_t decodedCount = 0;
  std::size_t start = 0;
  double secondsPerSample = 0;
  std::int32_t dividerFactor = 0;
  std::int32_t zeroAdjust = 0;
};

class MeasurementsWindow : public QWidget {
  Q_OBJECT
 public:
  // What the window can show, one row each.
  enum class Row {
    kLastRow,  // recorder mode only
    kInputRange,  // scope mode: whether the converter clipped
    kMean,
    kMinimum,
    kMaximum,
    kPeakToPeak,
    kRms,
    kFrequency,
    kPeriod,
    kDuty,
    // With the cursors shown: each time cursor's time and the trace's
    // voltage there, each voltage cursor's voltage, and the differences.
    kCursorTime1,
    kCursorTime2,
    kCursorTraceVolts1,
    kCursorTraceVolts2,
    kCursorVolts1,
    kCursorVolts2,
    kCursorDeltaTime,
    kCursorFrequency,
    kCursorDeltaVolts,
  };

  MeasurementsWindow(const QLocale& locale, QWidget* owner);

  // A scope frame drawn: its samples (the frame's entries, the first
  // `decodedCount` decoded), the trace's start, the time per sample and the
  // divider's factor, and the zero adjustment it was decoded with. It is
  // measured when the window shows it: at once while it is open, when it
  // opens otherwise. The rows' figures are left as they are.
  void ShowFrame(std::span<const std::uint8_t> samples, std::size_t decodedCount, std::size_t start,
                 double secondsPerSample, std::int32_t dividerFactor,
                 std::int32_t zeroAdjust = 0);
  // What the cursors read, shown below the frame's values; none while the
  // cursors are hidden.
  void ShowCursors(const std::optional<display::CursorReadout>& readout);
  // A recording starts: no rows yet.
  void StartRows();
  // A row was written: its value in volts.
  void AddRow(double volts);

  // The text a row shows, and its caption; empty when the row is hidden.
  QString ValueText(Row row);
  QString Caption(Row row);
  // Every row shown, "caption (unit)<TAB>number" a line, the number in the
  // base unit and empty where unknown (a value in words as it reads): what
  // Ctrl+C (or Copy in its context menu) puts on the clipboard, for a
  // spreadsheet or a lab notebook.
  QString Text();

  // The part of the main window it may cover when the screen has no room
  // beside it (the trace); none: the whole main window.
  void SetCoverableArea(const QWidget* area) { coverable_ = area; }
  // Opens it as it was left: when the settings say it was open, at its place
  // if that lies whole on a screen, else as when first opened.
  void RestorePlacement();
  // Keeps whether it is open and where it stands. A failure goes to stderr:
  // the place of a window is not worth a box.
  void SavePlacement() const;

 signals:
  void visibilityChanged(bool visible);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static constexpr std::size_t kRows = 19;
  static constexpr std::chrono::milliseconds kRefreshInterval{100};

  void Changed();
  // Brings the labels in line with what is to be shown.
  void Refresh();
  // Sets a row's texts and what it copies (its number in `unit`, none when
  // unknown; without a unit, the value as it reads), and marks it to be shown.
  void Show(Row row, const QString& caption, const QString& value, const QString& unit = {},
            std::optional<double> number = std::nullopt);
  // Shows the rows marked and hides the others.
  void ShowOnlyRowsShown();
  QLabel* CaptionLabel(Row row) const { return captions_[static_cast<std::size_t>(row)]; }
  QLabel* ValueLabel(Row row) const { return values_[static_cast<std::size_t>(row)]; }

  QLocale locale_;
  std::array<QLabel*, kRows> captions_{};
  std::array<QLabel*, kRows> values_{};
  std::array<bool, kRows> shown_{};  // the rows the current mode shows
  std::array<QString, kRows> copied_{};  // each row's line as Ctrl+C copies it
  // The last scope frame, as ShowFrame took it, and its values once
  // measured; nothing before the first.
  std::optional<ShownScopeFrame> shownFrame_;
  std::optional<measure::Measurements> frame_;
  std::optional<display::CursorReadout> cursors_;
  // Recorder mode: the rows of the current recording.
  bool recorderMode_ = false;
  double lastRow_ = 0;
  std::size_t rowCount_ = 0;
  double rowsMinimum_ = 0;
  double rowsMaximum_ = 0;
  double rowsSum_ = 0;
  bool placed_ = false;
  const QWidget* coverable_ = nullptr;
  bool stale_ = true;  // the labels do not show the latest values yet
  QElapsedTimer sinceRefresh_;
  QTimer* refreshLater_ = nullptr;  // brings a change put off by the rate limit
};

}  // namespace app
