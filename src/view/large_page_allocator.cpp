/*
 * Replaces OpenCV's default matrix allocator with one that asks for a large-page mapping once a
 * buffer reaches kLargePageImageBytes, and falls back to fastMalloc below that size or when the
 * mapping fails. How the memory was obtained is noted in its UMatData, and deallocate reads that
 * note to choose the matching release.
 */
#include "view/large_page_allocator.h"

#include <cstdint>
#include <opencv2/core.hpp>

#include "platform/large_pages.h"

namespace view {

namespace {

constexpr int kMapped = 1;  // UMatData::allocatorFlags_: our mapping

// OpenCV's standard allocation (steps, user data), with large images in large pages
// (platform/large_pages.h).
class LargePageAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                         cv::AccessFlag, cv::UMatUsageFlags) const override {
    size_t total = CV_ELEM_SIZE(type);
    // Working from the innermost dimension outwards, total is the step of dimension i: a 100 x 200
    // CV_8UC3 image gets step[1] = 3, step[0] = 600 and 60000 bytes in all.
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
    if (!data && total >= platform::kLargePageImageBytes) {
      data = platform::MapLargePages(total);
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
    // Memory handed in by the caller stays the caller's; only the record is deleted.
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
      if (u->allocatorFlags_ == kMapped) {
        platform::UnmapLargePages(u->origdata, u->size);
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
  // A later call installs this same object again.
  static LargePageAllocator* allocator = new LargePageAllocator;  // outlives every image
  cv::Mat::setDefaultAllocator(allocator);
}

}  // namespace view
