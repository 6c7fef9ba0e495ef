#include "ui/Regional.h"

#include <optional>

namespace ui {

namespace {
std::optional<QLocale> g_override;
}

QLocale RegionalLocale() {
  return g_override ? *g_override : QLocale::system();
}

void SetRegionalLocale(const QLocale& locale) {
  g_override = locale;
}

}  // namespace ui
