#include "ui/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <optional>

#include "ui/IniSyntax.h"

namespace ui {

namespace {

// How long a save waits for another program's save of the same file (QSettings
// takes the same lock file).
constexpr int kLockWaitMs = 5000;

struct FileContents {
  SettingsFile::State state = SettingsFile::State::Missing;
  QByteArray data;
  QString problem;
};

FileContents ReadContents(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return {};
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    return {SettingsFile::State::Unreadable, {}, file.errorString()};
  }
  // One byte more than allowed tells a file that is too large, even one that
  // grows while it is read.
  QByteArray data = file.read(SettingsFile::kMaxSize + 1);
  if (file.error() != QFileDevice::NoError) {
    return {SettingsFile::State::Unreadable, {}, file.errorString()};
  }
  if (data.size() > SettingsFile::kMaxSize) {
    return {SettingsFile::State::Unreadable, {}, QStringLiteral("the file is larger than 1 MiB")};
  }
  return {SettingsFile::State::Read, std::move(data), {}};
}

QByteArrayView LineText(QByteArrayView data, const ini::Line& line) {
  return data.sliced(line.start, line.end - line.start);
}

// Walks a file's logical lines, knowing the section each one is in.
class GroupedLines {
 public:
  explicit GroupedLines(QByteArrayView data) : data_(data), reader_(data) {}

  // The next line, headers included; `Section()` is the one it belongs to.
  std::optional<ini::Line> Next() {
    std::optional<ini::Line> line = reader_.Next();
    if (line && line->IsHeader(data_)) section_ = ini::SectionPrefix(LineText(data_, *line));
    return line;
  }
  // The next entry line.
  std::optional<ini::Line> NextEntry() {
    std::optional<ini::Line> line;
    do {
      line = Next();
    } while (line && !line->IsEntry(data_));
    return line;
  }
  // The section as the prefix of its keys: "" for the top level.
  const QString& Section() const { return section_; }
  qsizetype TextStart() const { return reader_.TextStart(); }

 private:
  QByteArrayView data_;
  ini::LineReader reader_;
  QString section_;
};

// The last entry for `key` in `group`.
std::optional<ini::Line> LastEntry(QByteArrayView data, const QString& group, const QString& key) {
  const QString section = ini::SectionPrefixOf(group);
  std::optional<ini::Line> entry;
  GroupedLines lines(data);
  while (const auto line = lines.NextEntry()) {
    if (lines.Section() == section && ini::EntryKey(data, *line) == key) entry = line;
  }
  return entry;
}

bool IsLineBreak(char c) {
  return c == '\n' || c == '\r';
}

// Where the physical line holding `pos` ends, after its line break ("\r\n"
// counts as one); the end of the data when it has none.
qsizetype AfterPhysicalLine(QByteArrayView data, qsizetype pos) {
  while (pos < data.size() && !IsLineBreak(data[pos])) ++pos;
  if (pos < data.size()) {
    const bool pair = data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n';
    pos += pair ? 2 : 1;
  }
  return pos;
}

// Removes an entry line; the whole physical line when nothing but blanks
// shares it, otherwise the entry only (a comment after it stays a comment).
void RemoveLine(QByteArray& data, const ini::Line& line) {
  qsizetype restEnd = line.end;
  while (restEnd < data.size() && (data[restEnd] == ' ' || data[restEnd] == '\t')) ++restEnd;
  if (restEnd < data.size() && !IsLineBreak(data[restEnd])) {
    data.remove(line.start, line.end - line.start);
    return;
  }
  qsizetype from = line.start;
  while (from > 0 && (data[from - 1] == ' ' || data[from - 1] == '\t')) --from;
  data.remove(from, AfterPhysicalLine(data, line.end) - from);
}

// Inserts whole lines at `pos`, which is the start of a physical line or the
// end of the data (whose last line is ended first).
void InsertLines(QByteArray& data, qsizetype pos, QByteArray lines, const QByteArray& lineBreak) {
  if (pos == data.size() && pos > 0 && !IsLineBreak(data[pos - 1])) lines.prepend(lineBreak);
  data.insert(pos, lines);
}

// The line break the file uses first; "\n" for a file without one.
QByteArray LineBreakOf(QByteArrayView data) {
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (data[i] == '\n') return "\n";
    if (data[i] == '\r') return i + 1 < data.size() && data[i + 1] == '\n' ? "\r\n" : "\r";
  }
  return "\n";
}

// An entry's end before the blanks that trail its value: they stay in place
// when the entry is rewritten, before a comment say.
qsizetype EndBeforeBlanks(QByteArrayView data, const ini::Line& line) {
  qsizetype end = line.end;
  while (end > line.equals + 1 && (data[end - 1] == ' ' || data[end - 1] == '\t')) --end;
  return end;
}

// `data` with the entry for `key` in `group` holding `raw`. An entry already
// there takes the new value in its place (earlier duplicates, which the last
// one overrides, are removed); a new entry goes after the group's last entry,
// or after its header, or into a new section for the group: at the start for
// the top level, at the end for any other.
QByteArray WithEntry(const QByteArray& data, const QString& group, const QString& key,
                     const QByteArray& raw) {
  const QByteArray entry = ini::EscapeKey(key) + '=' + raw;
  const QByteArray lineBreak = LineBreakOf(data);
  std::vector<ini::Line> found;
  std::optional<ini::Line> lastEntry;
  std::optional<ini::Line> header;
  const QString section = ini::SectionPrefixOf(group);
  GroupedLines lines(data);
  while (const auto line = lines.Next()) {
    if (lines.Section() != section) continue;
    if (line->IsHeader(data)) {
      if (!header) header = line;
    } else if (line->IsEntry(data)) {
      // A line after one that runs to the end of the file could be taken
      // into it (by an open quote, say), so new ones never follow that one.
      if (line->end < data.size()) lastEntry = line;
      if (ini::EntryKey(data, *line) == key) found.push_back(*line);
    }
  }

  QByteArray result = data;
  if (!found.empty()) {
    const ini::Line& last = found.back();
    result.replace(last.start, EndBeforeBlanks(data, last) - last.start, entry);
    for (auto earlier = found.rbegin() + 1; earlier != found.rend(); ++earlier) {
      RemoveLine(result, *earlier);
    }
  } else if (lastEntry || header) {
    const ini::Line& anchor = lastEntry ? *lastEntry : *header;
    InsertLines(result, AfterPhysicalLine(result, anchor.end), entry + lineBreak, lineBreak);
  } else if (group.isEmpty()) {
    // The top level comes first, as QSettings writes it.
    const qsizetype start = lines.TextStart();
    QByteArray topLevel = ini::HeaderFor(group) + lineBreak + entry + lineBreak;
    if (result.size() > start) topLevel += lineBreak;
    InsertLines(result, start, topLevel, lineBreak);
  } else {
    const QByteArray gap = result.size() > lines.TextStart() ? lineBreak : QByteArray();
    InsertLines(result, result.size(), gap + ini::HeaderFor(group) + lineBreak + entry + lineBreak,
                lineBreak);
  }
  return result;
}

// True when `after` holds, in order and in the same sections, exactly the
// entries of `before` that `isChanged(section, key)` does not name, each
// written as it was.
template <typename IsChanged>
bool KeepsOtherEntries(QByteArrayView before, QByteArrayView after, const IsChanged& isChanged) {
  GroupedLines oldLines(before);
  GroupedLines newLines(after);
  const auto nextKept = [&isChanged](GroupedLines& lines, QByteArrayView data) {
    std::optional<ini::Line> line;
    do {
      line = lines.NextEntry();
    } while (line && isChanged(lines.Section(), ini::EntryKey(data, *line)));
    return line;
  };
  for (;;) {
    const auto oldLine = nextKept(oldLines, before);
    const auto newLine = nextKept(newLines, after);
    if (!oldLine || !newLine) return !oldLine && !newLine;
    if (oldLines.Section() != newLines.Section()) return false;
    if (LineText(before, *oldLine) != LineText(after, *newLine)) return false;
  }
}

}  // namespace

SettingsFile::SettingsFile(QString fileName) : fileName_(std::move(fileName)) {
  FileContents contents = ReadContents(fileName_);
  state_ = contents.state;
  data_ = std::move(contents.data);
  problem_ = std::move(contents.problem);
}

bool SettingsFile::HasEntries(const QString& group) const {
  const QString section = ini::SectionPrefixOf(group);
  GroupedLines lines(data_);
  while (lines.NextEntry()) {
    if (lines.Section() == section) return true;
  }
  return false;
}

StoredValue SettingsFile::Value(const QString& group, const QString& key) const {
  const std::optional<ini::Line> entry = LastEntry(data_, group, key);
  return entry ? ParseStoredValue(ini::EntryValue(data_, *entry)) : StoredValue();
}

void SettingsFile::SetText(const QString& group, const QString& key, const QString& text) {
  // QSettings marks a text that holds a zero character, and doubles a leading
  // "@", which would otherwise introduce a typed value.
  QString written = text;
  if (text.contains(QChar(u'\0'))) {
    written = QStringLiteral("@String(") + text + u')';
  } else if (text.startsWith(u'@')) {
    written.prepend(u'@');
  }
  Set(group, key, ini::EscapeValue(written));
}

void SettingsFile::SetNumber(const QString& group, const QString& key, std::uint32_t number) {
  Set(group, key, QByteArray::number(number));
}

void SettingsFile::Set(const QString& group, const QString& key, QByteArray raw) {
  changes_.push_back({group, key, std::move(raw)});
}

bool SettingsFile::Writable() const {
  if (state_ == State::Unreadable) return false;
  if (QFileInfo::exists(fileName_) && !QFile(fileName_).open(QIODevice::ReadWrite)) return false;
  const QString folder = QFileInfo(fileName_).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QTemporaryFile probe(fileName_);
  return probe.open();
}

bool SettingsFile::Save() {
  if (!QDir().mkpath(QFileInfo(fileName_).absolutePath())) return false;
  QLockFile lock(fileName_ + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockWaitMs)) return false;

  // Another program may have changed the file since it was read.
  FileContents current = ReadContents(fileName_);
  if (current.state == State::Unreadable) return false;
  QByteArray updated = current.data;
  for (const Change& change : changes_) {
    updated = WithEntry(updated, change.group, change.key, change.raw);
  }
  const auto isChanged = [this](const QString& section, const QString& key) {
    for (const Change& change : changes_) {
      if (ini::SectionPrefixOf(change.group) == section && change.key == key) return true;
    }
    return false;
  };
  // The edits are checked, not trusted: a file whose last line never ends
  // (an open quote) would take an appended line into itself.
  if (!KeepsOtherEntries(current.data, updated, isChanged)) return false;
  for (const Change& change : changes_) {
    const std::optional<ini::Line> entry = LastEntry(updated, change.group, change.key);
    if (!entry) return false;
    const qsizetype valueStart = entry->equals + 1;
    const QByteArrayView written(updated.constData() + valueStart,
                                 EndBeforeBlanks(updated, *entry) - valueStart);
    if (written != QByteArrayView(change.raw)) return false;
  }

  // Unbuffered, so that a short write (a full disk, a file size limit) shows
  // in the count written: QSaveFile's buffered flush loses it and would commit
  // a file cut short. An uncommitted file is discarded, the old one kept.
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  if (file.write(updated) != updated.size() || !file.commit()) return false;
  state_ = State::Read;
  data_ = std::move(updated);
  problem_.clear();
  changes_.clear();
  return true;
}

}  // namespace ui
