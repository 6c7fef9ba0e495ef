#include "recorder/RecorderState.h"

namespace recorder {

bool Recording = false;
std::int32_t RecordCount = 0;

}  // namespace recorder
