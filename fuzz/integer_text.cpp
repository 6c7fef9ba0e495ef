// The zero adjustment's integer conversion over arbitrary text, against the
// plain rules.

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/ReferenceIntegerText.h"
#include "ui/IntegerText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The plain rules read the text as the program holds it.
  if (ui::ParseInteger(text) != test_support::ReferenceParseInteger(text.toStdString())) {
    std::abort();
  }
  return 0;
}
