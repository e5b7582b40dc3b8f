#include "view/cv_image.h"

#include <exception>
#include <opencv2/imgproc.hpp>

#include "platform/image_codec.h"
#include "view/scaled_draw.h"

namespace view {

namespace {

constexpr int kMaxSide = 10000;  // sides must stay below this

platform::ImageReadMode ReadMode(int colourMode) {
  if (colourMode == kForceGrey) return platform::ImageReadMode::kGrey;
  if (colourMode == kForceColour) return platform::ImageReadMode::kColour;
  return platform::ImageReadMode::kUnchanged;
}

// Decodes a file; empty on any failure (missing, unreadable, corrupt). Deeper images (16-bit
// PNG or TIFF read unchanged) are brought to 8 bits, which is all the holder keeps.
cv::Mat ReadImage(const std::string& path, int colourMode) {
  cv::Mat image;
  try {
    image = platform::ReadImageFile(path, ReadMode(colourMode));
    if (!image.empty() && image.depth() != CV_8U) {
      cv::Mat eight;
      const double scale = image.depth() == CV_16U || image.depth() == CV_16S ? 1.0 / 256 : 1.0;
      image.convertTo(eight, CV_8U, scale);
      image = eight;
    }
  } catch (const std::exception&) {
    image.release();
  }
  return image;
}

bool CreateAllowed(int width, int height, int bits, int origin) {
  if (bits != 8 && bits != 24 && bits != 32) return false;
  // Negative sides are refused like too large ones; an empty image is refused as well so that
  // a refused Create never leaves the holder without its old picture.
  if (width <= 0 || height <= 0 || width >= kMaxSide || height >= kMaxSide) return false;
  return origin == 0 || origin == 1;
}

// Converts src (8-bit, 1, 3 or 4 channels) into dst with `channels` channels. dst must already
// have src's size and the target type.
void ConvertChannels(const cv::Mat& src, cv::Mat& dst, int channels) {
  if (src.channels() == channels) {
    src.copyTo(dst);
  } else if (channels == 1) {
    cv::cvtColor(src, dst, src.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  } else {
    cv::cvtColor(src, dst, cv::COLOR_GRAY2BGR);  // only grey to colour is left
  }
}

}  // namespace

CvImage::CvImage() : paintCache_(std::make_shared<ScaledImageCache>()) {}

bool CvImage::Create(int width, int height, int bitsPerPixel, int origin) {
  if (!CreateAllowed(width, height, bitsPerPixel, origin)) return false;
  if (!(HasImage() && BitsPerPixel() == bitsPerPixel && Width() == width && Height() == height)) {
    image_ = cv::Mat(height, width, CV_8UC(bitsPerPixel / 8));
    MarkChanged();
  }
  origin_ = origin != 0 ? 1 : 0;
  return HasImage();
}

bool CvImage::Load(const std::string& path, int colourMode) {
  const cv::Mat loaded = ReadImage(path, colourMode);
  if (loaded.empty()) return false;
  if (!ConvertFrom(loaded, colourMode)) return false;  // too large, unusable channels
  source_ = image_.clone();
  return true;
}

bool CvImage::LoadRegion(const std::string& path, int colourMode, const ViewRect& rect) {
  return LoadRegion(path, colourMode, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top);
}

bool CvImage::LoadRegion(const std::string& path, int colourMode, int x, int y, int width,
                         int height) {
  if (width < 0 || height < 0) return false;
  const cv::Mat loaded = ReadImage(path, colourMode);
  if (loaded.empty()) return false;
  if (width == 0 || height == 0) {
    x = 0;
    y = 0;
    width = loaded.cols;
    height = loaded.rows;
  }
  if (!(x <= loaded.cols && y <= loaded.rows && x + width >= 0 && y + height >= 0)) return false;
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  if (x + width > loaded.cols) width = loaded.cols - x;
  if (y + height > loaded.rows) height = loaded.rows - y;
  // A rectangle that only touches the image's edge leaves nothing to copy.
  if (width <= 0 || height <= 0) return false;
  return ConvertFrom(loaded(cv::Rect(x, y, width, height)), colourMode);
}

bool CvImage::Save(const std::string& path) const {
  if (!HasImage()) return false;
  try {
    return platform::WriteImageFile(path, image_);
  } catch (const std::exception&) {
    return false;  // no encoder for the extension, or the encoder failed
  }
}

void CvImage::CopyFrom(const cv::Mat& image, int colourMode) { ConvertFrom(image, colourMode); }

bool CvImage::ConvertFrom(const cv::Mat& image, int colourMode) {
  if (image.empty() || image.depth() != CV_8U || image.dims != 2) return false;
  const int inChannels = image.channels();
  if (inChannels != 1 && inChannels != 3 && inChannels != 4) return false;
  if (colourMode == kKeepColour) colourMode = inChannels > 1 ? kForceColour : kForceGrey;
  const int channels = colourMode == kForceGrey ? 1 : (inChannels > 1 ? inChannels : 3);
  if (!CreateAllowed(image.cols, image.rows, channels * 8, 0)) return false;

  // Convert into the current buffer only when nobody else holds it (a painter may have copied
  // the header); otherwise publish a fresh Mat so the old pixels stay whole for their holder.
  const bool reuse = HasImage() && image_.cols == image.cols && image_.rows == image.rows &&
                     image_.type() == CV_8UC(channels) && image_.u && image_.u->refcount == 1 &&
                     image.data != image_.data;
  if (reuse) {
    ConvertChannels(image, image_, channels);
  } else {
    cv::Mat fresh(image.rows, image.cols, CV_8UC(channels));
    ConvertChannels(image, fresh, channels);
    image_ = fresh;
  }
  origin_ = 0;
  MarkChanged();
  return true;
}

void CvImage::CopyFrom(const CvImage& other, int colourMode) {
  if (&other == this || !other.HasImage()) return;
  if (ConvertFrom(other.image_, colourMode)) origin_ = other.origin_;
}

void CvImage::Release() {
  image_.release();
  MarkChanged();
}

void CvImage::Fill(uint32_t colour) {
  if (!HasImage()) return;
  image_.setTo(cv::Scalar(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff,
                          (colour >> 24) & 0xff));
  MarkChanged();
}

int CvImage::SetResolution(int horizontal, int vertical) {
  resolutionX_ = horizontal;
  resolutionY_ = vertical;
  return 1;
}

int CvImage::GetResolution(int* horizontal, int* vertical) const {
  if (resolutionX_ == 0 && resolutionY_ == 0) return 0;
  if (horizontal) *horizontal = resolutionX_;
  if (vertical) *vertical = resolutionY_;
  return 1;
}

const cv::Mat& CvImage::SetSource(const cv::Mat& image) {
  if (image.empty()) {
    source_.release();
  } else {
    source_ = image.clone();
  }
  return source_;
}

}  // namespace view
