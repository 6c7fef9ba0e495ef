#include "viewer/StartTime.h"

#include <QList>
#include <algorithm>
#include <array>
#include <vector>

namespace viewer {

namespace {

// A run of digits (in any script) or of letters.
struct Token {
  bool number = false;
  int value = 0;   // a number's value
  int digits = 0;  // and how many digits it had
  QString word;    // a word, case folded
};

std::vector<Token> Tokens(const QString& text) {
  std::vector<Token> tokens;
  Token current;
  bool inToken = false;
  const auto finish = [&] {
    if (inToken) tokens.push_back(current);
    current = Token();
    inToken = false;
  };
  // By code point: some scripts' digits lie beyond the 16-bit range.
  for (const char32_t c : text.toUcs4()) {
    if (QChar::isDigit(c)) {
      if (inToken && !current.number) finish();
      current.number = true;
      if (current.digits < 9) current.value = current.value * 10 + QChar::digitValue(c);
      ++current.digits;
      inToken = true;
    } else if (QChar::isLetter(c) || QChar::isMark(c)) {
      if (inToken && current.number) finish();
      current.word.append(QString::fromUcs4(&c, 1).toCaseFolded());
      inToken = true;
    } else {
      finish();
    }
  }
  finish();
  return tokens;
}

// A name (of a month, of the morning) as the words it is made of; empty
// when it holds a number or nothing.
using Words = std::vector<QString>;
Words WordsOf(const QString& name) {
  Words words;
  for (const Token& token : Tokens(name)) {
    if (token.number) return {};
    words.push_back(token.word);
  }
  return words;
}

// What the words of date lines mean: months' names, the marks of the
// morning and the afternoon, and words of the format itself, in one
// language or in many.
struct Vocabulary {
  void Add(const QLocale& locale) {
    for (int month = 1; month <= 12; ++month) {
      for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        AddName(months, WordsOf(locale.monthName(month, format)), month);
        AddName(months, WordsOf(locale.standaloneMonthName(month, format)), month);
      }
    }
    AddName(marks, WordsOf(locale.amText()), kMorning);
    AddName(marks, WordsOf(locale.pmText()), kAfternoon);
    // The formats' own words, quoted in them ("'horo'"), mean nothing.
    for (const QString& format :
         {locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat)}) {
      const QStringList pieces = format.split(QLatin1Char('\''));
      for (qsizetype i = 1; i < pieces.size(); i += 2) {
        for (const Token& token : Tokens(pieces[i])) {
          if (!token.number) AddName(literals, {token.word}, 0);
        }
      }
    }
  }
  static void AddName(std::vector<std::pair<Words, int>>& names, Words words, int meaning) {
    if (words.empty()) return;
    for (const auto& [known, unused] : names) {
      if (known == words) return;  // the first meaning stays
    }
    names.emplace_back(std::move(words), meaning);
  }
  static constexpr int kMorning = 1;
  static constexpr int kAfternoon = 2;
  std::vector<std::pair<Words, int>> months;
  std::vector<std::pair<Words, int>> marks;
  std::vector<std::pair<Words, int>> literals;
};

// The meaning of the longest name in `names` that the word tokens from `at`
// spell, and how many tokens it takes; 0 tokens when none.
std::pair<int, std::size_t> Spelled(const std::vector<Token>& tokens, std::size_t at,
                                    const std::vector<std::pair<Words, int>>& names) {
  std::pair<int, std::size_t> best{0, 0};
  for (const auto& [words, meaning] : names) {
    if (words.size() <= best.second || at + words.size() > tokens.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < words.size() && same; ++i) {
      same = !tokens[at + i].number && tokens[at + i].word == words[i];
    }
    if (same) best = {meaning, words.size()};
  }
  return best;
}

// The order of the fields of a short date, and how a locale writes its year
// and month.
enum class Field { kDay, kMonth, kYear };
using Order = std::array<Field, 3>;
constexpr Order kDayMonthYear{Field::kDay, Field::kMonth, Field::kYear};
constexpr Order kMonthDayYear{Field::kMonth, Field::kDay, Field::kYear};
constexpr Order kYearMonthDay{Field::kYear, Field::kMonth, Field::kDay};

struct Shape {
  Order order = kDayMonthYear;
  int yearDigits = 0;  // 2 or 4; 0 when any
  bool monthByName = false;
};

Shape ShapeOf(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  Shape shape;
  const qsizetype day = format.indexOf(QLatin1Char('d'));
  const qsizetype month = format.indexOf(QLatin1Char('M'));
  const qsizetype year = format.indexOf(QLatin1Char('y'));
  if (day >= 0 && month >= 0 && year >= 0) {
    if (year < month && month < day) shape.order = kYearMonthDay;
    if (month < day && day < year) shape.order = kMonthDayYear;
  }
  qsizetype years = 0;
  while (year >= 0 && year + years < format.size() && format[year + years] == QLatin1Char('y')) {
    ++years;
  }
  if (years == 2 || years == 4) shape.yearDigits = static_cast<int>(years);
  shape.monthByName = format.contains(QLatin1String("MMM"));
  return shape;
}

// The moment the tokens name read with `words` in the order `shape` gives.
// `strict`: the text must have the shape's year digits and way of writing
// the month, and every word must mean something.
std::optional<QDateTime> Interpret(const std::vector<Token>& tokens, const Vocabulary& words,
                                   const Shape& shape, bool strict) {
  std::vector<const Token*> numbers;
  int month = 0;
  bool morning = false;
  bool afternoon = false;
  for (std::size_t at = 0; at < tokens.size();) {
    if (tokens[at].number) {
      numbers.push_back(&tokens[at++]);
      continue;
    }
    if (const auto [named, length] = Spelled(tokens, at, words.months); length > 0 && month == 0) {
      month = named;
      at += length;
    } else if (const auto [mark, markLength] = Spelled(tokens, at, words.marks); markLength > 0) {
      morning = mark == Vocabulary::kMorning;
      afternoon = mark == Vocabulary::kAfternoon;
      at += markLength;
    } else if (const auto [unused, literal] = Spelled(tokens, at, words.literals); literal > 0) {
      at += literal;
    } else if (strict) {
      return std::nullopt;
    } else {
      ++at;  // a word of the format itself ("г.", "hour"), passed over
    }
  }
  if (strict && (month != 0) != shape.monthByName) return std::nullopt;

  // The date's numbers in the order of the fields, the month by name or not.
  const std::size_t dateNumbers = month != 0 ? 2 : 3;
  if (numbers.size() < dateNumbers || numbers.size() > dateNumbers + 3) return std::nullopt;
  int day = 0;
  int year = 0;
  int yearDigits = 0;
  std::size_t next = 0;
  for (const Field field : shape.order) {
    if (field == Field::kMonth && month != 0) continue;
    const Token& number = *numbers[next++];
    if (field == Field::kDay) day = number.value;
    if (field == Field::kMonth) month = number.value;
    if (field == Field::kYear) {
      year = number.value;
      yearDigits = number.digits;
    }
  }
  if (yearDigits == 3 || yearDigits > 4) return std::nullopt;
  if (strict && shape.yearDigits != 0 && yearDigits != shape.yearDigits) return std::nullopt;
  // Two digits: the century is this one; recordings are made now.
  if (yearDigits <= 2) year += 2000;
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;

  std::array<int, 3> clock{0, 0, 0};
  for (std::size_t i = 0; next < numbers.size(); ++i, ++next) clock[i] = numbers[next]->value;
  if (afternoon && clock[0] < 12) clock[0] += 12;
  if (morning && clock[0] == 12) clock[0] = 0;
  const QTime time(clock[0], clock[1], clock[2]);
  if (!time.isValid()) return std::nullopt;
  return QDateTime(date, time);
}

}  // namespace

std::optional<QDateTime> ParseStartTime(const QString& text, const QLocale& locale) {
  const std::vector<Token> tokens = Tokens(text);
  // The reader's own format, then the program's default, each as written.
  Vocabulary all;
  for (const QLocale& candidate : {locale, QLocale::c()}) {
    Vocabulary words;
    words.Add(candidate);
    if (auto start = Interpret(tokens, words, ShapeOf(candidate), true)) return start;
    all.Add(candidate);
  }
  // Then every language whose words and shape the text has.
  const bool hasWords =
      std::any_of(tokens.begin(), tokens.end(), [](const Token& token) { return !token.number; });
  if (hasWords) {
    const QList<QLocale> others =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& other : others) {
      Vocabulary words;
      words.Add(other);
      if (auto start = Interpret(tokens, words, ShapeOf(other), true)) return start;
      all.Add(other);
    }
  }
  // Last, the numbers in the reader's order or another, with the words of
  // any language and those that none explains passed over.
  const Order readers = ShapeOf(locale).order;
  for (const Order order : {readers, kYearMonthDay, kDayMonthYear, kMonthDayYear}) {
    if (auto start = Interpret(tokens, all, Shape{order, 0, false}, false)) return start;
  }
  return std::nullopt;
}

}  // namespace viewer
