#include "cli/page_render.h"

#include <exception>
#include <mutex>
#include <opencv2/core.hpp>

#include "editing/edit_history.h"
#include "files/image_files.h"
#include "files/image_header.h"
#include "platform/image_codec.h"
#include "sending/fax_tiff_writer.h"
#include "view/app_state.h"

namespace cli {
namespace {

constexpr int kMaxSide = 10000;  // the page holder takes sides below this only

// The page as the editor's open sequence decodes it: in colour, a JPEG cut short or
// a side of 10000 pixels or more refused (empty result), the size read from the header before
// decoding. Without the copies only an editing session needs (the tone operations' source, the
// history's first step): for a photograph those copies and their page faults cost more than the
// decoding itself.
cv::Mat DecodePage(const std::string& path) {
  if (!files::ImageSizeAllowed(path) || files::IsTruncatedJpeg(path)) return {};
  cv::Mat page;
  try {
    page = platform::ReadImageFile(path, platform::ImageReadMode::kColour);
  } catch (const std::exception&) {
    return {};
  }
  if (page.empty() || page.type() != CV_8UC3 || page.cols >= kMaxSide || page.rows >= kMaxSide) {
    return {};
  }
  return page;
}

// The open sequence takes a source resolution only from files named ".tif" or ".tiff" (the
// text from the path's last ".").
bool NamedAsTiff(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string suffix = dot == std::string::npos ? "" : path.substr(dot);
  return suffix == ".tif" || suffix == ".tiff";
}

}  // namespace

RenderResult RenderImageAsFax(const std::string& image, const std::string& folder) {
  RenderResult result;
  const cv::Mat decoded = DecodePage(image);
  if (decoded.empty()) {
    result.error = "载入图像失败：" + image;
    return result;
  }
  int resolutionX = 0, resolutionY = 0;
  if (NamedAsTiff(image)) files::ReadTiffResolution(image, &resolutionX, &resolutionY);

  // A state of its own, without a window, fitted by the editor's own fit. The drawn size it
  // gives does not depend on the window's size (only where the page is drawn does).
  view::AppState state;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.PageImage.Image() = decoded;
    state.PageImage.SetResolution(resolutionX, resolutionY);
  }
  editing::FitPageToView(state);
  cv::Mat page;
  int drawnWidth = 0, drawnHeight = 0;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    page = state.PageImage.Image();
    drawnWidth = state.PageImage.CurrentView.Width();
    drawnHeight = state.PageImage.CurrentView.Height();
  }
  const sending::FaxTiffResult fax = sending::WriteFaxTiff(
      page, resolutionX, resolutionY, drawnWidth, drawnHeight, state.ZoomRatio, folder);
  if (!fax.ok) {
    result.error = "无法生成传真：" + fax.error;
    return result;
  }
  result.ok = true;
  result.tiffPath = fax.tiffPath;
  return result;
}

}  // namespace cli
