#include "recorder/RecorderState.h"

namespace recorder {

bool Recording = false;

}  // namespace recorder
