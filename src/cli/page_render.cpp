#include "cli/page_render.h"

#include <mutex>
#include <opencv2/core.hpp>

#include "files/image_files.h"
#include "sending/fax_tiff_writer.h"
#include "view/app_state.h"

namespace cli {

RenderResult RenderImageAsFax(const std::string& image, const std::string& folder) {
  RenderResult result;
  // A state of its own, without a window: the open sequence and the fit work on it exactly as
  // they do on the editor's. The drawn size they give does not depend on the window's size
  // (only where the page is drawn does), so no canvas is needed.
  AppState state;
  if (!OpenImageFile(state, image)) {
    result.error = "cannot open " + image + " as an image";
    return result;
  }
  cv::Mat page;
  int resolutionX = 0, resolutionY = 0, drawnWidth = 0, drawnHeight = 0;
  double zoomRatio = 1.0;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    page = state.PageImage.Image();
    state.PageImage.GetResolution(&resolutionX, &resolutionY);
    drawnWidth = state.PageImage.CurrentView.Width();
    drawnHeight = state.PageImage.CurrentView.Height();
    zoomRatio = state.ZoomRatio;
  }
  const sending::FaxTiffResult fax = sending::WriteFaxTiff(
      page, resolutionX, resolutionY, drawnWidth, drawnHeight, zoomRatio, folder);
  if (!fax.ok) {
    result.error = "the fax could not be written: " + fax.error;
    return result;
  }
  result.ok = true;
  result.tiffPath = fax.tiffPath;
  return result;
}

}  // namespace cli
