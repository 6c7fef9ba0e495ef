#pragma once

namespace recorder {

// True exactly while the data file is open.
extern bool Recording;

}  // namespace recorder
