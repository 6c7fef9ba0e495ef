// The recording viewer's reading of a data file over arbitrary bytes: read
// whole or in two pieces split anywhere, it keeps the same rows and says the
// same about the rest; the rows it keeps rise; it never holds more rows than
// the text has lines.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "viewer/DataFileParser.h"
#include "viewer/Recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the second reading splits the rest.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = text.size() * data[0] / 255;

  viewer::Recording whole;
  viewer::DataFileParser wholeParser(whole);
  wholeParser.Feed(text);
  whole.UpdateSummary();
  viewer::Recording pieces;
  viewer::DataFileParser piecesParser(pieces);
  piecesParser.Feed(text.substr(0, split));
  pieces.UpdateSummary();
  piecesParser.Feed(text.substr(split));
  pieces.UpdateSummary();

  if (whole.Size() != pieces.Size() || wholeParser.Notes().Text() != piecesParser.Notes().Text() ||
      wholeParser.LinesRead() != piecesParser.LinesRead()) {
    std::abort();
  }
  for (std::size_t i = 0; i < whole.Size(); ++i) {
    if (whole.Numbers()[i] != pieces.Numbers()[i] || whole.Values()[i] != pieces.Values()[i]) {
      std::abort();
    }
    if (i > 0 && whole.Numbers()[i] <= whole.Numbers()[i - 1]) std::abort();
  }
  if (whole.Size() > wholeParser.LinesRead()) std::abort();
  const viewer::Extent extent = whole.RangeExtent(0, whole.Size());
  if (extent.count != whole.Size()) std::abort();
  return 0;
}
