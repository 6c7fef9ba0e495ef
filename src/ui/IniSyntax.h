#pragma once
// The text rules of the settings file: the INI dialect that QSettings reads
// and writes on Linux. How the bytes split into logical lines, which group a
// section header names, and how keys and values are escaped. Nothing here
// interprets a value beyond its text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace ui::ini {

// One logical line: a section header, a "key=value" entry or a line that is
// neither. It may run over several physical lines: a backslash escapes the
// line break after it, and quotes hold line breaks and semicolons.
struct Line {
  qsizetype start = 0;    // its first character, leading white space skipped
  qsizetype end = 0;      // one past its last one, before the break or a ";" comment
  qsizetype equals = -1;  // its first "=" outside quotes, or -1

  bool IsHeader(QByteArrayView data) const { return data[start] == '['; }
  bool IsEntry(QByteArrayView data) const { return !IsHeader(data) && equals >= 0; }
};

// Steps through the logical lines of a file's bytes, skipping blank lines and
// lines that start with ";". A UTF-8 byte order mark at the start is skipped.
class LineReader {
 public:
  explicit LineReader(QByteArrayView data);

  std::optional<Line> Next();
  // Where the text after the byte order mark starts.
  qsizetype TextStart() const { return textStart_; }

 private:
  QByteArrayView data_;
  qsizetype textStart_ = 0;
  qsizetype pos_ = 0;
};

// The prefix a section header gives the keys after it, as QSettings names
// them: "" for [General] (any case), otherwise the group's name and "/". The
// name is "General" for [%General] (any case), otherwise the unescaped text up
// to the first "]" (or the end of the line).
QString SectionPrefix(QByteArrayView headerLine);
// The prefix of the keys in `group`, "" being the top level.
QString SectionPrefixOf(const QString& group);
// The header line for `group`, without a line break.
QByteArray HeaderFor(const QString& group);

// An entry's key as written before the "=", white space trimmed and escapes
// resolved: "\" stands for "/", %XX and %UXXXX for characters by their code.
QString EntryKey(QByteArrayView data, const Line& line);
// The raw value of an entry: everything after its "=".
QByteArrayView EntryValue(QByteArrayView data, const Line& line);

QString UnescapeKey(QByteArrayView raw);
QByteArray EscapeKey(const QString& key);

// The text of a raw value (UTF-8 with quotes and backslash escapes), or
// nothing when the value is a list: a comma outside quotes separates items.
std::optional<QString> UnescapeValue(QByteArrayView raw);
// A text as a raw value that UnescapeValue gives back unchanged.
QByteArray EscapeValue(const QString& text);

}  // namespace ui::ini
