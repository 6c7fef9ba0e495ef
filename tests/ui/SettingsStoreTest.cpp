#include "ui/SettingsStore.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "support/LargestAllocation.h"
#include "ui/ErrorBox.h"

// Readable texts in the test's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

const char* const kNames[] = {ui::kDevIdValue, ui::kZeroValue, ui::kBgColorValue,
                              ui::kTextColorValue};

// What reading a value as a text gives: "text:<characters>" or "error:<message>".
template <typename Read>
QString Outcome(const QString& kind, Read read) {
  try {
    return kind + u':' + read();
  } catch (const ui::AppError& error) {
    return QStringLiteral("error:") + QString::fromStdString(error.what());
  }
}

QString TextOutcome(const ui::SettingsStore& store, const QString& name) {
  return Outcome("text", [&] { return store.ReadString(name); });
}

QString ColourOutcome(const ui::SettingsStore& store, const QString& name) {
  return Outcome("colour", [&] { return QString::number(store.ReadColour(name)); });
}

// The store's rules as they were applied to QSettings' own reading of a value,
// before the store read the file itself. The reference for values that Qt's
// parser reads safely.
QString ReferenceTextOutcome(const QVariant& value, const QString& name) {
  if (!value.isValid()) return "text:";
  if (value.typeId() != QMetaType::QString) return "error:Invalid data type for '" + name + "'";
  const QString text = value.toString();
  return "text:" + text.left(text.indexOf(QChar(u'\0')));
}

QString ReferenceColourOutcome(const QVariant& value, const QString& name) {
  const QString noData = "error:Failed to get data for '" + name + "'";
  const QString invalidType = "error:Invalid data type for '" + name + "'";
  if (!value.isValid()) return noData;
  qlonglong number = 0;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
      number = value.toLongLong();
      break;
    case QMetaType::ULongLong:
      if (value.toULongLong() > std::numeric_limits<std::uint32_t>::max()) return noData;
      number = value.toLongLong();
      break;
    case QMetaType::QString: {
      const QString text = value.toString();
      static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
      if (!wholeNumber.match(text).hasMatch()) return invalidType;
      bool ok = false;
      number = text.toLongLong(&ok);
      if (!ok) return noData;
      break;
    }
    default:
      return invalidType;
  }
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max())) {
    return noData;
  }
  return "colour:" + QString::number(static_cast<std::uint32_t>(number));
}

// A QDataStream body in the format of "@Variant(...)", every byte escaped the
// way QSettings escapes it.
QByteArray VariantText(const std::function<void(QDataStream&)>& write) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_4_0);
  write(stream);
  QByteArray text = "@Variant(";
  for (const char byte : bytes)
    text += "\\x" + QByteArray::number(static_cast<std::uint8_t>(byte), 16);
  return text + ')';
}

// A serialised list of the type with Qt 4 id `typeId` that claims 0x7fffffff
// items and holds none.
QByteArray HugeListVariant(quint32 typeId) {
  return VariantText([typeId](QDataStream& s) { s << typeId << quint32(0x7fffffff); });
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    UseFolder("settings");
  }

  // Points the user-scope store at a fresh folder, as the program's tests do.
  void UseFolder(const QString& name) {
    folder_ = root_.filePath(name);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_);
  }
  // A fresh folder for each case, so that QSettings' cache of a file read
  // before can never answer for a new one.
  void UseNextFolder() { UseFolder(QStringLiteral("case%1").arg(cases_++)); }

  QString ConfPath() const { return folder_ + "/Velkor/Tarvix.conf"; }

  void WriteConf(const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(folder_ + "/Velkor"));
    QFile file(ConfPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QByteArray ConfBytes() const {
    QFile file(ConfPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The four values as the store reads them and as Qt's reader with the
  // store's former rules reads them. Qt reads a copy of the file: a QSettings
  // object of this process that wrote the file would answer from its cache.
  void ExpectReadLikeQt(const QString& trace) {
    SCOPED_TRACE(trace.toStdString());
    const ui::SettingsStore store;
    const QString copy = folder_ + "/qt-reads-this.conf";
    ASSERT_TRUE(QFile::copy(ConfPath(), copy));
    const QSettings qt(copy, QSettings::IniFormat);
    EXPECT_EQ(store.Exists(), !qt.childKeys().isEmpty()) << "values of the top level only";
    for (const char* name : kNames) {
      SCOPED_TRACE(name);
      const QVariant value = qt.value(name);
      EXPECT_EQ(TextOutcome(store, name), ReferenceTextOutcome(value, name));
      const QString colour = ColourOutcome(store, name);
      EXPECT_EQ(colour, ReferenceColourOutcome(value, name));
      outcomes_.insert(colour.startsWith("colour:") ? "colour:" : colour.section(u'\'', 0, 0));
    }
  }

  QTemporaryDir root_;
  QString folder_;
  int cases_ = 0;
  std::set<QString> outcomes_;  // the kinds of colour outcome seen
};

// Awkward files, read by the store and by QSettings: the same texts, numbers
// and errors for every value.
TEST_F(SettingsStoreTest, ReadsEveryValueAsQSettingsDoes) {
  const std::vector<QByteArray> files = {
      // Blanks, quotes and escapes.
      "[General]\nDevID=  Bench scope  \nZero=\" -3 \"\nBgColor= 255 \nTextColor=\"16711680\"\n",
      "[General]\nDevID=a \"b  c\" d  \nZero=\"a\" b  \nBgColor=\"12\"  \nTextColor=1\"2\"\n",
      R"([General]
DevID=tab\there\x41\101\n\?\'\"\\
Zero=trail\x
BgColor=\x31\x32\063
TextColor=\777777
)",
      "[General]\nDevID=ends in a backslash  \\\nZero=a\\x12345\nBgColor=\\x\nTextColor=1\\ \n",
      "[General]\nDevID=a  \\t  \nZero=a \\q  \nBgColor=  \\x34\nTextColor=\\x66fF\n",
      // Commas and semicolons.
      "[General]\nDevID=a\\,b\nZero=\"a,b\"\nBgColor=1,\nTextColor=\",\"\n",
      "[General]\nDevID=a, b\nZero=,\nBgColor=\"1\", \"2\"\nTextColor=1\\,2\n",
      "[General]\nDevID=abc ; a comment\nZero=\"a;b\"\n;BgColor=1\nBgColor=2;3\nTextColor=a\\;b\n",
      "[General]\n#DevID=not a comment\n# no equals sign\nZero=# not one either\nBgColor=3\n",
      // Lines that go on.
      "[General]\nDevID=abc\\\n  "
      "def\nZero=\"multi\nline\"\nBgColor=1\\\r\n2\nTextColor=\"4;\n5\"\n",
      "[General]\r\nDevID=crlf\r\nZero=-7\r\nBgColor=8\r\nTextColor=9\r\n",
      "[General]\rDevID=cr only\rZero=2\rBgColor=\"3\rTextColor=4\"\r",
      // Typed values.
      R"([General]
DevID=@@at
Zero=@at
BgColor=@@5
TextColor=@
)",
      R"([General]
DevID=@String(a\0b)
Zero=@String()
BgColor=@String(12)
TextColor=@String(x
)",
      R"([General]
DevID=@ByteArray(x)
Zero=@Invalid()
BgColor=@ByteArray(12)
TextColor=@Invalid()
)",
      R"([General]
DevID=@Rect(1 2 3 4)
Zero=@Rect(1 2)
BgColor=@Size(1 2)
TextColor=@Point(1)2)
)",
      R"([General]
DevID=@Point(1 2)
Zero=@Size(1  2)
BgColor=@Foo(1)
TextColor=@Rect()
)",
      R"([General]
DevID=@Variant(\0\0\0\x2\0\0\0\x5)
Zero=@Variant(\0\0\0\n\0\0\0\x4\0x\0y)
BgColor=@Variant(\0\0\0\x2\0\0\0\x5)
TextColor=@Variant(\0\0\0\x2\xff\xff\xff\xff)
)",
      // Cut short: the fields present are read, the rest read as zero or empty.
      R"([General]
DevID=@Variant(\0\0\0\n\0\0\0\x8\0x)
Zero=@Variant(\0\0\0\n\0\0\0\x3\0x)
BgColor=@Variant(\0\0\0\x2\0\0)
TextColor=@Variant(\0\0)
)",
      R"([General]
DevID=@Variant(\0\0\0\n\xff\xff\xff\xff)
Zero=@Variant()
BgColor=@Variant(\0\0\0\x81\0\0\0\0\0\0\0\x5)
TextColor=@Variant(\0\0\0\x81\0\0\0\x5)
)",
      // Types by name, unknown types, and types that are no number.
      R"([General]
DevID=@Variant(\0\0\0\x7f\0\0\0\x8QString\0\0\0\0\x2\0z)
Zero=@Variant(\0\0\0\x7f\0\0\0\x4Nope\0\0\0\x1)
BgColor=@Variant(\0\0\0\x7f\0\0\0\x4int\0\0\0\0\x7)
TextColor=@Variant(\0\0\x10\x20\0\0\0\x5)
)",
      R"([General]
DevID=@Variant(\0\0\0\x1)
Zero=@Variant(\0\0\0+)
BgColor=@Variant(\0\0\0\x1)
TextColor=@Variant(\0\0\0\0)
)",
      R"([General]
DevID=@Variant(\0\0\0\x82\xff\xfd)
Zero=@Variant(\0\0\0\x85\0\a)
BgColor=@Variant(\0\0\0\x82\xff\xfd)
TextColor=@Variant(\0\0\0\x85\xff\xff)
)",
      R"([General]
BgColor=@Variant(\0\0\0\x84\xff\xff\xff\xff\xff\xff\xff\xff)
TextColor=@Variant(\0\0\0\x5\xff\xff\xff\xff\xff\xff\xff\xff)
Zero=@Variant(\0\0\0\x83\x63)
DevID=@Variant(\0\0\0\t\0\0\0\0)
)",
      R"([General]
BgColor=@Variant(\0\0\0\x5\0\0\0\0\xff\xff\xff\xff)
TextColor=@Variant(\0\0\0\x4\xff\xff\xff\xff\x80\0\0\0)
Zero=@DateTime(\0\0\0\n\x1\0\0\0\x2\0q)
DevID=@Variant(\0\0\0\v\0\0\0\x1\0\0\0\x2\0s)
)",
      R"([General]
BgColor=@DateTime(\0\0\0\x2\0\0\0\0\x5)
TextColor=@Variant(\0\0\0\x43\0\0\0\x1)
Zero=@Variant(\0\0\0\x10\0\0\0\x1)
DevID=@Variant(\0\0\0\x7f)
)",
      // Keys: escapes, case, blanks.
      "[General]\nDev%49D=escaped\nzero=lower case\n BgColor =5\nText%U0043olor=6\n",
      "[General]\nDevID\\x=slash\n%44evID=percent\nZero%=7\nBgColor%4=8\n",
      // Sections.
      "DevID=before any header\nZero=1\n[Other]\nBgColor=2\n[General]\nTextColor=3\n",
      "[general]\nDevID=lower\n[ General "
      "]\nZero=spaced\n[%General]\nBgColor=4\n[GENERAL]\nTextColor=5\n",
      "[Other]\nDevID=other\n[Other\\Sub]\nZero=sub\n[]\nBgColor=6\n[General\nTextColor=7\n",
      "[General]\nDevID=first\nZero=1\n[Other]\nZero=2\n[General]\nDevID=second\nBgColor="
      "3\nBgColor=4\n",
      "\xEF\xBB\xBF[General]\nDevID=after a byte order mark\nBgColor=5\n",
      "\xEF\xBB\xBF;only a comment\n",
      // Characters.
      "[General]\nDevID=Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80\nZero=a\xFF"
      "b\nBgColor=\xC3\\t\xA9\n",
      "[General]\nDevID=ab\\0cd\nZero=\\0\nBgColor=1\\0\nTextColor=\"\"\n",
      // Numbers as text.
      "[General]\nDevID=x\nBgColor=-2147483648\nTextColor=-2147483649\nZero=0\n",
      "[General]\nBgColor=4294967295\nTextColor=4294967296\nZero=+5\nDevID=0x10\n",
      "[General]\nBgColor=99999999999999999999\nTextColor=007\nZero=\nDevID=-\n",
      "[General]\nBgColor=-\nTextColor=1.5\n",
      // Files without the values.
      "",
      "; nothing but a comment\n\n   \n",
      "[Other]\nx=1\n",
      "[General]\n=no key\n",
      "no equals sign\n[General]\n",
  };
  for (const QByteArray& file : files) {
    UseNextFolder();
    WriteConf(file);
    ExpectReadLikeQt(QString::fromLatin1(file));
  }
  // The table reaches every kind of outcome.
  EXPECT_EQ(outcomes_, (std::set<QString>{"colour:", "error:Failed to get data for ",
                                          "error:Invalid data type for "}));
}

// Values that QSettings itself writes, read back by the store.
TEST_F(SettingsStoreTest, ReadsWhatQSettingsWrites) {
  const QVariantList values = {
      QString("  spaces  "),
      QString("\"quoted\""),
      QString("a, b; c = d"),
      QString("back\\slash\\"),
      QString("@at"),
      QString("@@twice"),
      QString("@Variant(x)"),
      QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80"),
      QString("two\nlines\r\n"),
      QString("zero") + QChar(u'\0') + "1a",
      QString("\x01"
              "1\t\x7f"),
      QString(""),
      QString(),
      QString("12"),
      QString("-12"),
      int(-5),
      std::numeric_limits<int>::min(),
      uint(4294967295u),
      QVariant::fromValue<short>(-3),
      QVariant::fromValue<ushort>(65535),
      QVariant::fromValue<long>(std::numeric_limits<long>::min()),
      QVariant::fromValue<ulong>(std::numeric_limits<ulong>::max()),
      QVariant::fromValue<qlonglong>(-1),
      QVariant::fromValue<qulonglong>(4294967295u),
      QVariant::fromValue<qulonglong>(std::numeric_limits<qulonglong>::max()),
      QVariant::fromValue<char>('c'),
      QStringList{"a", "b"},
      QStringList{},
      QStringList{"@x", "y"},
      QByteArray("bytes"),
      QVariantList{1, "two"},
      QRect(1, 2, 3, 4),
      QSize(5, 6),
      QPoint(7, 8),
      true,
      1.5,
      QChar(u'q'),
      QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC),
      QColor(1, 2, 3),
      QVariant(),
  };
  int index = 0;
  for (const QVariant& value : values) {
    UseNextFolder();
    {
      QSettings qt(ConfPath(), QSettings::IniFormat);
      for (const char* name : kNames) qt.setValue(name, value);
    }
    ExpectReadLikeQt(QString("value %1: ").arg(index++) + ConfBytes());
  }
}

// What the store writes reads back the same through QSettings, and is written
// as QSettings writes a QString and a uint.
TEST_F(SettingsStoreTest, WritesValuesAsQSettingsDoes) {
  const std::vector<QString> texts = {
      "Bench scope",
      "  spaces  ",
      "a, b; c = d",
      "\"quoted\" \\ back",
      "@at",
      QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80"),
      "two\nlines",
      QString("zero") + QChar(u'\0') + "1a",
      QString("\x01"
              "1"),
      "",
  };
  const std::vector<std::uint32_t> colours = {0, 255, 0x123456, 0xFFFFFFFF};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const QString& text = texts[i];
    const std::uint32_t colour = colours[i % colours.size()];
    SCOPED_TRACE(text.toStdString());
    UseNextFolder();
    {
      ui::SettingsStore store;
      store.CheckWritable();
      store.WriteString(ui::kDevIdValue, text);
      store.WriteString(ui::kZeroValue, "-3");
      store.WriteColour(ui::kBgColorValue, colour);
      store.WriteColour(ui::kTextColorValue, 1);
      store.Commit();
    }
    const QByteArray ours = ConfBytes();
    const QString theirs = folder_ + "/qt.conf";
    {
      QSettings qt(theirs, QSettings::IniFormat);
      qt.setValue(ui::kDevIdValue, text);
      qt.setValue(ui::kZeroValue, "-3");
      qt.setValue(ui::kBgColorValue, static_cast<uint>(colour));
      qt.setValue(ui::kTextColorValue, 1u);
    }
    QFile theirFile(theirs);
    ASSERT_TRUE(theirFile.open(QIODevice::ReadOnly));
    const QByteArray qtBytes = theirFile.readAll();
    // QSettings orders keys its own way; every line matches one of ours.
    const QList<QByteArray> ourLines = ours.split('\n');
    for (const QByteArray& line : qtBytes.split('\n')) {
      EXPECT_TRUE(ourLines.contains(line)) << line.toStdString() << " in\n" << ours.toStdString();
    }
    EXPECT_EQ(ourLines.size(), qtBytes.split('\n').size()) << ours.toStdString();

    const QSettings back(ConfPath(), QSettings::IniFormat);
    EXPECT_EQ(back.value(ui::kDevIdValue), QVariant(text));
    EXPECT_EQ(back.value(ui::kBgColorValue).toLongLong(), colour);
    const ui::SettingsStore store;
    EXPECT_EQ(store.ReadString(ui::kDevIdValue), text.left(text.indexOf(QChar(u'\0'))));
    EXPECT_EQ(store.ReadString(ui::kZeroValue), "-3");
    EXPECT_EQ(store.ReadColour(ui::kBgColorValue), colour);
  }
}

// Values of a few dozen bytes that declare 0x7fffffff items: QDataStream
// reserves room for all of them before it reads the first (64 GiB for a
// variant list, 16 GiB for a polygon). They are values of another kind, and
// reading them asks for no memory beyond the file's own size.
TEST_F(SettingsStoreTest, HugeDeclaredListsReadAsAnotherKindWithoutReservingThem) {
  if (!test_support::AllocationsTracked()) GTEST_SKIP() << "a sanitizer's allocator is in place";
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"variant list", HugeListVariant(9)},
      {"string list", HugeListVariant(11)},
      {"polygon", HugeListVariant(71)},
  };
  for (const auto& [what, crafted] : cases) {
    SCOPED_TRACE(what);
    ASSERT_LT(crafted.size(), 60);
    UseNextFolder();
    WriteConf("[General]\nDevID=Bench\nZero=" + crafted + "\nBgColor=" + crafted +
              "\nTextColor=5\n[Measurements]\nTrace=" + crafted + "\n");
    test_support::ResetLargestAllocation();
    const ui::SettingsStore store;
    EXPECT_TRUE(store.Exists());
    EXPECT_EQ(TextOutcome(store, ui::kDevIdValue), "text:Bench");
    EXPECT_EQ(TextOutcome(store, ui::kZeroValue), "error:Invalid data type for 'Zero'");
    EXPECT_EQ(ColourOutcome(store, ui::kBgColorValue), "error:Invalid data type for 'BgColor'");
    EXPECT_EQ(ColourOutcome(store, ui::kTextColorValue), "colour:5");
    EXPECT_THROW(store.ReadText("Measurements", "Trace"), ui::AppError);
    EXPECT_LT(test_support::LargestAllocation(), std::size_t{4} << 20);
  }
}

// Saving changes the four values' lines only: every other line, the crafted
// value of another group included, stays as it was, in its place.
TEST_F(SettingsStoreTest, SavingKeepsEveryLineItDoesNotOwn) {
  const QByteArray crafted = HugeListVariant(9);
  const QByteArray before =
      "; Tarvix settings\n"
      "[General]\n"
      "DevID=Old\n"
      "Window=@Rect(1 2 3 4)\n"
      "Zero=" +
      crafted +
      "\n"
      "Zero=9   ; the last one counts\n"
      "Other=keep me\n"
      "\n"
      "[Measurements]\n"
      "Trace=" +
      crafted +
      "\n"
      "BgColor=not the top-level one\n"
      "# a line without equals\n";
  WriteConf(before);
  {
    ui::SettingsStore store;
    store.CheckWritable();
    store.WriteString(ui::kDevIdValue, "New, with a comma");
    store.WriteString(ui::kZeroValue, "-4");
    store.WriteColour(ui::kBgColorValue, 0x0000FF);
    store.WriteColour(ui::kTextColorValue, 0xFFFFFFFF);
    store.Commit();
  }
  const QByteArray after = ConfBytes();
  EXPECT_EQ(after,
            "; Tarvix settings\n"
            "[General]\n"
            "DevID=\"New, with a comma\"\n"
            "Window=@Rect(1 2 3 4)\n"
            "Zero=-4   ; the last one counts\n"
            "Other=keep me\n"
            "BgColor=255\n"
            "TextColor=4294967295\n"
            "\n"
            "[Measurements]\n"
            "Trace=" +
                crafted +
                "\n"
                "BgColor=not the top-level one\n"
                "# a line without equals\n");

  const ui::SettingsStore store;
  EXPECT_EQ(store.ReadString(ui::kDevIdValue), "New, with a comma");
  EXPECT_EQ(store.ReadString(ui::kZeroValue), "-4");
  EXPECT_EQ(store.ReadColour(ui::kBgColorValue), 0x0000FFu);
  EXPECT_EQ(store.ReadColour(ui::kTextColorValue), 0xFFFFFFFFu);
}

// A file with no top-level section gets one at its start; a group of its own
// goes to the end. QSettings reads the result as it was meant.
TEST_F(SettingsStoreTest, NewSectionsAreAddedWhereQSettingsReadsThem) {
  struct Case {
    QByteArray before;
    QByteArray after;
  };
  const std::vector<Case> cases = {
      {"", "[General]\nDevID=A\n\n[Measurements]\nTop=7\n"},
      {"[Other]\nx=1", "[General]\nDevID=A\n\n[Other]\nx=1\n\n[Measurements]\nTop=7\n"},
      {"\xEF\xBB\xBFx=1\r\n[Measurements]\r\n",
       "\xEF\xBB\xBFx=1\r\nDevID=A\r\n[Measurements]\r\nTop=7\r\n"},
      {"[Measurements] ; placement\n[General]\n",
       "[Measurements] ; placement\nTop=7\n[General]\nDevID=A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    UseNextFolder();
    if (!c.before.isEmpty()) WriteConf(c.before);
    {
      ui::SettingsStore store;
      store.WriteString(ui::kDevIdValue, "A");
      store.WriteText("Measurements", "Top", "7");
      store.Commit();
    }
    EXPECT_EQ(ConfBytes(), c.after);
    const QSettings qt(ConfPath(), QSettings::IniFormat);
    EXPECT_EQ(qt.value(ui::kDevIdValue), QVariant("A"));
    EXPECT_EQ(qt.value("Measurements/Top"), QVariant("7"));
  }
}

// A file whose last line never ends (an open quote takes in every line after
// it) keeps that line: a new top-level value goes before it, and a new group,
// which could only follow it, is refused.
TEST_F(SettingsStoreTest, AFileEndingInsideQuotesKeepsItsLastLine) {
  const QByteArray open = "[General]\nDevID=Old\nNote=\"never closed\n";
  WriteConf(open);
  {
    ui::SettingsStore store;
    store.WriteString(ui::kZeroValue, "5");
    store.Commit();
  }
  EXPECT_EQ(ConfBytes(), "[General]\nDevID=Old\nZero=5\nNote=\"never closed\n");
  {
    const QSettings qt(ConfPath(), QSettings::IniFormat);
    EXPECT_EQ(qt.value(ui::kZeroValue), QVariant("5"));
    EXPECT_EQ(qt.value("Note"), QVariant("never closed\n"));
  }
  const QByteArray saved = ConfBytes();
  ui::SettingsStore store;
  store.WriteText("Measurements", "Top", "7");
  try {
    store.Commit();
    ADD_FAILURE() << "saved a group into the open quote";
  } catch (const ui::AppError& error) {
    EXPECT_EQ(QString::fromStdString(error.what()),
              "Cannot save the settings to '" + ConfPath() + "'");
  }
  EXPECT_EQ(ConfBytes(), saved);
}

// Another group of the same file is read and written by the same rules; a
// write there leaves the four values' lines as they are.
TEST_F(SettingsStoreTest, AnotherGroupIsReadAndWrittenOnItsOwn) {
  const QByteArray top = "[General]\nDevID=Bench\nZero=3\nBgColor=1\nTextColor=2\n";
  WriteConf(top + "\n[Measurements]\nLeft=10\nList=a, b\n");
  {
    const ui::SettingsStore store;
    EXPECT_EQ(store.ReadText("Measurements", "Left"), "10");
    EXPECT_EQ(store.ReadText("Measurements", "Missing"), "");
    EXPECT_EQ(store.ReadText("Measurements", "DevID"), "");
    EXPECT_THROW(store.ReadText("Measurements", "List"), ui::AppError);
  }
  {
    ui::SettingsStore store;
    store.WriteText("Measurements", "Left", " -20 ");
    store.WriteText("Measurements", "Top", "@5");
    store.Commit();
  }
  const QByteArray after = ConfBytes();
  EXPECT_TRUE(after.startsWith(top)) << after.toStdString();
  const QSettings qt(ConfPath(), QSettings::IniFormat);
  EXPECT_EQ(qt.value("Measurements/Left"), QVariant(" -20 "));
  EXPECT_EQ(qt.value("Measurements/Top"), QVariant("@5"));
  const ui::SettingsStore store;
  EXPECT_EQ(store.ReadText("Measurements", "Left"), " -20 ");
  EXPECT_EQ(store.ReadText("Measurements", "Top"), "@5");
  EXPECT_EQ(store.ReadString(ui::kDevIdValue), "Bench");
}

// A save that cannot finish raises the store's error and leaves the file as
// it was: in a folder that takes no new file, and when the write itself fails.
TEST_F(SettingsStoreTest, ARefusedSaveLeavesTheOldFile) {
  const QByteArray old = "[General]\nDevID=Old\n; kept\n[Other]\nx=" + HugeListVariant(9) + "\n";
  const QString message = "Cannot save the settings to '" + ConfPath() + "'";
  const auto save = [&] {
    ui::SettingsStore store;
    return Outcome("saved", [&] {
      store.WriteString(ui::kDevIdValue, QString(300, u'n'));
      store.Commit();
      return QString();
    });
  };

  // A read-only folder. Root writes there all the same, so the save runs in
  // a child that gives up root.
  WriteConf(old);
  ASSERT_TRUE(QFile::setPermissions(folder_ + "/Velkor", QFile::ReadOwner | QFile::ExeOwner |
                                                             QFile::ReadOther | QFile::ExeOther));
  for (const QString& path : {root_.path(), folder_}) {
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOther);
  }
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(3);
    }
    // The file still reads; only writing is refused.
    const ui::SettingsStore store;
    const bool reads = TextOutcome(store, ui::kDevIdValue) == "text:Old";
    bool refused = false;
    try {
      store.CheckWritable();
    } catch (const ui::AppError& error) {
      refused = QString::fromStdString(error.what()) == message;
    }
    _exit(reads && refused && save() == "error:" + message ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ConfBytes(), old);
  ASSERT_TRUE(QFile::setPermissions(folder_ + "/Velkor",
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

  // A write cut short by the file size limit.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const rlimit small{200, previous.rlim_max};
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const QString outcome = save();
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(outcome, "error:" + message);
  EXPECT_EQ(ConfBytes(), old);
  EXPECT_EQ(QDir(folder_ + "/Velkor").entryList(QDir::Files), QStringList{"Tarvix.conf"});
}

// A file beyond the size limit is neither read nor written over: reading
// says why, saving is refused.
TEST_F(SettingsStoreTest, AnOversizedFileIsNeitherReadNorWrittenOver) {
  const QByteArray big = "[General]\nDevID=Big\n;" + QByteArray(ui::SettingsFile::kMaxSize, 'x');
  WriteConf(big);
  ui::SettingsStore store;
  try {
    store.Exists();
    ADD_FAILURE() << "read a file larger than the limit";
  } catch (const ui::AppError& error) {
    EXPECT_EQ(QString::fromStdString(error.what()),
              "Cannot read the settings from '" + ConfPath() + "': the file is larger than 1 MiB");
  }
  EXPECT_THROW(store.ReadString(ui::kDevIdValue), ui::AppError);
  EXPECT_THROW(store.CheckWritable(), ui::AppError);
  store.WriteString(ui::kDevIdValue, "Small");
  EXPECT_THROW(store.Commit(), ui::AppError);
  EXPECT_EQ(ConfBytes(), big);

  // One byte less is a settings file like any other.
  WriteConf(big.left(ui::SettingsFile::kMaxSize));
  const ui::SettingsStore fits;
  EXPECT_TRUE(fits.Exists());
  EXPECT_EQ(fits.ReadString(ui::kDevIdValue), "Big");
}

}  // namespace
