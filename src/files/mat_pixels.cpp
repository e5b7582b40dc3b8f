#include "files/mat_pixels.h"

#include <memory>

namespace files {

namespace {

// Lends a buffer's bytes to cv::Mat: the Mat's shared data holds a copy of the buffer's owner
// and lets it go when the last Mat over the bytes goes. It hands out no memory of its own;
// pictures made anew over such a Mat come from OpenCV's usual allocator.
class SharedBytesAllocator final : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int, const int*, int, void*, size_t*, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    return nullptr;
  }
  bool allocate(cv::UMatData*, cv::AccessFlag, cv::UMatUsageFlags) const override { return false; }
  void deallocate(cv::UMatData* data) const override {
    if (!data) return;
    delete static_cast<std::shared_ptr<uint8_t[]>*>(data->userdata);
    delete data;
  }
};

const SharedBytesAllocator& Lender() {
  // Never destroyed: a picture may outlive static destruction.
  static const auto* lender = new SharedBytesAllocator;
  return *lender;
}

}  // namespace

platform::PixelView ViewOf(const cv::Mat& image) {
  if (image.empty() || image.dims != 2 || (image.type() != CV_8UC1 && image.type() != CV_8UC3)) {
    return {nullptr, 0, 0, 0, 0};
  }
  return {image.data, image.rows, image.cols, image.channels(), image.step[0]};
}

cv::Mat MatOf(const platform::PixelBuffer& pixels) {
  if (pixels.Empty()) return {};
  cv::Mat image(pixels.Rows(), pixels.Cols(), CV_8UC(pixels.Channels()),
                const_cast<uint8_t*>(pixels.Data()), pixels.Stride());
  auto* shared = new cv::UMatData(&Lender());
  shared->data = shared->origdata = image.data;
  shared->size = pixels.Stride() * static_cast<size_t>(pixels.Rows());
  shared->userdata = new std::shared_ptr<uint8_t[]>(pixels.Bytes());
  image.u = shared;
  image.addref();
  return image;
}

}  // namespace files
