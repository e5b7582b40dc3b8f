#include "view/large_page_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <opencv2/core.hpp>

namespace view {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// From this size on, large pages pay off: an A4 grey page at 200 dpi (3.9 MB, the commonest
// scan) is among them. Rounding up to whole large pages leaves less than 2 MB unused.
constexpr size_t kLargeImage = size_t{3} << 20;
constexpr int kMapped = 1;  // UMatData::allocatorFlags_: our mapping

size_t RoundUp(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

// `bytes` (rounded up to whole large pages) at a large-page boundary; nullptr when it fails.
uchar* MapLarge(size_t bytes) {
  const size_t length = RoundUp(bytes);
  void* raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length + kLargePage;
  if (end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<uchar*>(aligned);
}

// OpenCV's standard allocation (steps, user data), with large images mapped as above.
class LargePageAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                         cv::AccessFlag, cv::UMatUsageFlags) const override {
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; i--) {
      if (step) {
        if (data0 && step[i] != cv::Mat::AUTO_STEP) {
          CV_Assert(total <= step[i]);
          total = step[i];
        } else {
          step[i] = total;
        }
      }
      total *= static_cast<size_t>(sizes[i]);
    }
    uchar* data = static_cast<uchar*>(data0);
    bool mapped = false;
    if (!data && total >= kLargeImage) {
      data = MapLarge(total);
      mapped = data != nullptr;
    }
    if (!data) data = static_cast<uchar*>(cv::fastMalloc(total));
    auto* u = new cv::UMatData(this);
    u->data = u->origdata = data;
    u->size = total;
    if (data0) u->flags |= cv::UMatData::USER_ALLOCATED;
    if (mapped) u->allocatorFlags_ = kMapped;
    return u;
  }

  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return u != nullptr;
  }

  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    CV_Assert(u->urefcount == 0);
    CV_Assert(u->refcount == 0);
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
      if (u->allocatorFlags_ == kMapped) {
        munmap(u->origdata, RoundUp(u->size));
      } else {
        cv::fastFree(u->origdata);
      }
      u->origdata = nullptr;
    }
    delete u;
  }
};

}  // namespace

void UseLargePagesForImages() {
  static LargePageAllocator* allocator = new LargePageAllocator;  // outlives every image
  cv::Mat::setDefaultAllocator(allocator);
}

}  // namespace view
