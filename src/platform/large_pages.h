#pragma once
#include <cstddef>
#include <cstdint>

// Memory for large pictures that the kernel backs with 2 MB pages where it can (madvise
// MADV_HUGEPAGE): a page of several megabytes then costs a few page faults and few TLB misses
// instead of a thousand of each, which on a virtual machine is more time than one pass over the
// pixels.
namespace platform {

// From this size on, large pages pay off: an A4 grey page at 200 dpi (3.9 MB, the commonest
// scan) is among them. Rounding up to whole large pages leaves less than 2 MB unused.
inline constexpr size_t kLargePageImageBytes = size_t{3} << 20;

// `bytes` (rounded up to whole large pages) at a large-page boundary; nullptr when it cannot
// be mapped.
uint8_t* MapLargePages(size_t bytes);
// Gives back what MapLargePages(bytes) gave.
void UnmapLargePages(void* data, size_t bytes);

}  // namespace platform
