#include "cli/page_render.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "editing/document_enhance.h"
#include "editing/edit_history.h"
#include "files/document_output.h"
#include "files/document_pages.h"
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

// The writer's first stage done early: the page resampled (nearest neighbour) to its fax size.
// The writer's resample of a page already at that size is a plain copy, so the fax is the same;
// only the memory held until the writer runs shrinks. A page the writer will refuse stays as
// it is, for the writer to say why.
void KeepFaxSizeOnly(sending::FaxPageInput& page) {
  const sending::FaxSize size =
      sending::ComputeFaxSize(page.drawnWidth, page.drawnHeight, page.zoomRatio);
  if (page.page.empty() || size.width <= 0 || size.height <= 0 ||
      static_cast<int64_t>(size.width) * size.height >= static_cast<int64_t>(page.page.total())) {
    return;
  }
  cv::Mat resampled;
  cv::resize(page.page, resampled, cv::Size(size.width, size.height), 0, 0, cv::INTER_NEAREST);
  page.page = resampled;
}

}  // namespace

FilePages PagesOfImageFile(const std::string& image) {
  FilePages result;
  std::vector<files::OutputPage> pages;
  if (files::IsDocumentFile(image)) {
    // A PDF or a TIFF of several pages: every page, as the editor opens such a file.
    if (!files::ReadDocumentFilePages(image, &pages, &result.error)) return result;
  } else {
    files::OutputPage page;
    page.pixels = DecodePage(image);
    if (page.pixels.empty()) {
      result.error = "载入图像失败：" + image;
      return result;
    }
    if (NamedAsTiff(image)) {
      files::ReadTiffResolution(image, &page.resolutionX, &page.resolutionY);
    }
    files::FitAsShown(page);
    pages.push_back(std::move(page));
  }
  for (files::OutputPage& page : pages) {
    result.pages.push_back({std::move(page.pixels), page.resolutionX, page.resolutionY,
                            page.drawnWidth, page.drawnHeight, page.zoomRatio});
  }
  result.ok = true;
  return result;
}

RenderResult RenderImagesAsFax(const std::vector<std::string>& images, const std::string& folder,
                               bool clean) {
  RenderResult result;
  std::vector<sending::FaxPageInput> pages;
  for (const std::string& image : images) {
    FilePages file = PagesOfImageFile(image);
    if (!file.ok) {
      result.error = file.error;
      return result;
    }
    for (sending::FaxPageInput& page : file.pages) {
      // At the page's full resolution, before the fax resample: thin strokes survive it.
      if (clean) page.page = editing::EnhanceDocument(page.page);
      if (images.size() > 1) KeepFaxSizeOnly(page);
      pages.push_back(std::move(page));
    }
  }
  // The pages read back are not wanted here: of several, only those under way hold buffers (one
  // page keeps the writer's reuse of its buffer).
  const sending::FaxDocumentResult fax =
      sending::WriteFaxDocument(pages, folder, /*keepPages=*/pages.size() == 1);
  if (!fax.ok) {
    result.error = "无法生成传真：" + fax.error;
    return result;
  }
  result.ok = true;
  result.tiffPath = fax.tiffPath;
  return result;
}

RenderResult RenderImageAsFax(const std::string& image, const std::string& folder) {
  return RenderImagesAsFax({image}, folder);
}

}  // namespace cli
