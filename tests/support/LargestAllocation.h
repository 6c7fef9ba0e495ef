#pragma once
// The largest single block of memory the process asks for: malloc, calloc and
// realloc become pass-throughs to the C library that note the size of every
// request, granted or not. A reservation of gigabytes that the system refuses
// is seen all the same, which neither the resident size nor an address-space
// limit would show. Linked into the user-interface tests only; not available
// under the address or thread sanitizer, whose allocators take these names.

#include <cstddef>

namespace test_support {

// False when a sanitizer's allocator is in place and nothing is noted.
bool AllocationsTracked();
// Forgets the requests noted so far.
void ResetLargestAllocation();
// The largest request since the last reset, in bytes.
std::size_t LargestAllocation();

}  // namespace test_support
