#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "view/view_types.h"

class QPainter;

namespace view {

struct ScaledImageCache;  // view/scaled_draw.h

// Colour modes of Load, LoadRegion and CopyFrom.
constexpr int kKeepColour = -1;  // grey stays grey, colour stays colour
constexpr int kForceGrey = 0;
constexpr int kForceColour = 1;

// Holds one page image (8-bit, 1, 3 or 4 channels, blue-green-red) with what the canvas needs to
// show it: the current and base view rectangles, an untouched source copy that tone operations
// start from, and the resolution of the file it came from.
//
// A region of interest is a cv::Mat view into a larger image; Width/Height are then the
// region's size. Not thread-safe by itself: AppState::PageLock guards the process-wide page.
class CvImage {
 public:
  CvImage();
  virtual ~CvImage() = default;
  CvImage(const CvImage&) = delete;
  CvImage& operator=(const CvImage&) = delete;

  // Refuses (false, old image kept) unless bits is 8, 24 or 32, width and height are 1 to 9999
  // and origin is 0 (top-left) or 1 (bottom-left). Keeps the existing image and its pixels when
  // size and bits already match.
  virtual bool Create(int width, int height, int bitsPerPixel, int origin);
  // Decodes by content (colour mode -1 reads the file unchanged, 0 grey, 1 colour; deeper files
  // come down to 8 bits) and renews the source image. False, both images untouched, when the
  // file is missing or cannot be decoded or the picture is refused as by Create.
  virtual bool Load(const std::string& path, int colourMode);
  // The part (x, y, width, height) of a file, clipped to it (0 width or height: the whole
  // file). False when it lies wholly outside or nothing is left. The source image stays.
  virtual bool LoadRegion(const std::string& path, int colourMode, const ViewRect& rect);
  virtual bool LoadRegion(const std::string& path, int colourMode, int x, int y, int width,
                          int height);
  // Encodes by extension; returns the encoder's real outcome (false for an unknown extension,
  // an unwritable path or no image; never throws).
  virtual bool Save(const std::string& path) const;
  // Converts image (8-bit, 1, 3 or 4 channels) with the colour mode: -1 keeps grey and colour,
  // 0 makes grey, 1 makes colour (1 channel becomes 3, 4 stay 4). Converts into the current
  // buffer only when it has the same size and type and nobody else holds it; otherwise into a
  // fresh Mat, so a painter holding the old header keeps whole old pixels.
  virtual void CopyFrom(const cv::Mat& image, int colourMode);
  virtual void CopyFrom(const CvImage& other, int colourMode);
  virtual void Release();
  // Sets every pixel to the bytes of colour (byte 0 first channel, ...).
  virtual void Fill(uint32_t colour);
  // Unscaled copy of the image from (fromX, fromY) to (x, y), at most width x height; source
  // coordinates are those of the picture as shown (top row first), clamped into it.
  virtual void DrawAt(QPainter& painter, int x, int y, int width, int height, int fromX,
                      int fromY) const;
  // Paints the image into CurrentView, starting `scroll` display rows down (DrawMatScaled in
  // view/scaled_draw.h), keeping the scaled copy for the next paint.
  virtual void DrawScaled(QPainter& painter, const PagePlacementRect* placement, int scroll) const;
  // Whole image stretched into the destination rectangle.
  virtual void DrawStretched(QPainter& painter, int x, int y, int width, int height) const;

  int Width() const { return image_.cols; }
  int Height() const { return image_.rows; }
  int BitsPerPixel() const { return image_.empty() ? 0 : 8 * image_.channels(); }
  bool HasImage() const { return !image_.empty(); }
  int Origin() const { return origin_; }

  int SetResolution(int horizontal, int vertical);
  // 0 and outputs untouched when both stored values are 0, else 1 with both written.
  int GetResolution(int* horizontal, int* vertical) const;

  // Replaces the source image by a copy of `image` (none when `image` is empty).
  const cv::Mat& SetSource(const cv::Mat& image);

  // The displayed image and the source image. Assigning a new Mat to Image() publishes a
  // whole new picture: a painter holding the old Mat header keeps the old pixels.
  // The non-const Image() counts as a change of the picture (see Generation()).
  cv::Mat& Image() {
    MarkChanged();
    return image_;
  }
  const cv::Mat& Image() const { return image_; }
  cv::Mat& Source() { return source_; }
  const cv::Mat& Source() const { return source_; }

  // Changes whenever the displayed picture may have changed: every operation here that writes
  // it and every non-const Image() call. Painting keys its scaled copy on it. Code that keeps a
  // reference from Image() and writes pixels through it later calls MarkChanged() afterwards.
  uint64_t Generation() const { return generation_.load(); }
  void MarkChanged() { generation_.fetch_add(1); }
  // The scaled copy DrawScaled keeps between paints (UI thread only).
  ScaledImageCache* PaintCache() const { return paintCache_.get(); }

  ViewRect CurrentView;    // where the displayed image is drawn now
  ViewRect BaseView;       // CurrentView right after the last fit
  int CornerHitCode = 0;   // -1 none, 2 bottom-right handle grabbed, 4 inside the page
  int CornerDragFlag = 0;  // 1 while the bottom-right handle is dragged

 private:
  // CopyFrom's work; false when the image was refused and nothing changed.
  bool ConvertFrom(const cv::Mat& image, int colourMode);

  cv::Mat image_;
  cv::Mat source_;
  int origin_ = 0;
  int resolutionX_ = 0;
  int resolutionY_ = 0;
  std::atomic<uint64_t> generation_{0};
  std::shared_ptr<ScaledImageCache> paintCache_;  // made by the constructor (cv_image.cpp)
};

}  // namespace view
