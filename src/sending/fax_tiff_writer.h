#pragma once
#include <cstdint>
#include <ctime>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Renders pages as the fax document: a one-bit CCITT Group 4 TIFF of one directory per page, on
// the A4 sheet at fax fine resolution, written as "output.tif" in a folder. No widgets and no
// process-wide state here: the send flow reads the page and publishes the result.

namespace sending {

// Pixel size of the fax for a page drawn W x H canvas pixels at zoom ratio z:
// width = trunc(W / (794 / 1686) / z), height = trunc(H / (1123 / 2303) / z) - 50,
// each in double precision, truncated toward zero.
struct FaxSize {
  int width = 0;
  int height = 0;
};
FaxSize ComputeFaxSize(int drawnWidth, int drawnHeight, double zoomRatio);

// White (true) when trunc(0.25 r + 0.62 g + 0.13 b), computed in double precision, is above
// 128. Samples in decoder order: red, green, blue.
bool IsFaxWhite(uint8_t red, uint8_t green, uint8_t blue);

// Packs decoded rows of red-green-blue samples (width x height x 3, row after row) into one-bit
// rows of width / 8 + 1 bytes each: a set bit is white, most significant bit first, unused bits
// at a row's end zero.
std::vector<uint8_t> PackFaxRows(const uint8_t* rgb, int width, int height);

// One row of PackFaxRows: `width` pixels of red-green-blue into all width / 8 + 1 bytes of
// `out`.
void PackFaxRow(const uint8_t* rgb, int width, uint8_t* out);

// The TIFF DateTime text of a local time: "%4d:%02d:%02d %02d:%02d:%02d" of year, month 1-12,
// day, hour, minute, second (the year padded with blanks to four columns).
std::string FormatFaxDateTime(const std::tm& local);

// What WriteFaxTiff produced. On failure `error` says which stage failed in the program's own
// words, `page` is empty, and the folder holds no "output.tif" at all (an older one is removed
// too, so no stale fax can be sent) and none of the writer's temporary files.
struct FaxTiffResult {
  bool ok = false;
  std::string error;
  std::string tiffPath;  // folder + "/output.tif"
  cv::Mat page;          // the written TIFF loaded again in colour (three channels)
};

// The writer's stages: nearest-neighbour resample of `page` (8-bit, 1, 3 or 4 channels) to the
// fax size; the resampled page written as folder/"outsrc.jpg" by OpenCV with default
// parameters and decoded again with libjpeg; the threshold above into packed rows; the one-strip
// G4 TIFF with its fixed tags (XResolution 204, YResolution 197, unit inch, PageNumber 1 of 1,
// NewSubfileType 2, Software and DateTime), written as folder/"output.tif.part" and renamed to
// "output.tif" only once it is complete and reads back to exactly the packed bits; the page read
// back in colour (three channels, 255 white, 0 black). The temporary JPEG is removed on every
// path. `resolutionX`/`resolutionY` is the page's resolution pair (0, 0 when it has none); the
// fax grid does not depend on it. Blocks for the whole job and uses a second thread for the
// encoder; never run two at once on one folder. The one-page case of WriteFaxDocument.
FaxTiffResult WriteFaxTiff(const cv::Mat& page, int resolutionX, int resolutionY, int drawnWidth,
                           int drawnHeight, double zoomRatio, const std::string& folder);

// One page of a fax document, as WriteFaxTiff takes it: the page, its resolution pair (0, 0
// when it has none; the fax grid does not depend on it) and the size and zoom it is drawn at.
// `page` shares the caller's pixels; they must stay unchanged until the writer returns.
struct FaxPageInput {
  cv::Mat page;
  int resolutionX = 0;
  int resolutionY = 0;
  int drawnWidth = 0;
  int drawnHeight = 0;
  double zoomRatio = 1.0;
};

// What WriteFaxDocument produced; on failure as FaxTiffResult's, with `pages` empty.
struct FaxDocumentResult {
  bool ok = false;
  std::string error;
  std::string tiffPath;        // folder + "/output.tif"
  std::vector<cv::Mat> pages;  // every page of the written TIFF loaded again, in order
};

// Every page through WriteFaxTiff's stages, each fitted by its own drawn size and zoom, into one
// G4 TIFF "output.tif" of one directory per page in page order: the tags of WriteFaxTiff, with
// PageNumber i of N (i counted from 1, as the one-page fax's "1 of 1"). A one-page document is
// byte for byte WriteFaxTiff's fax (apart from DateTime, the same for every page of a document).
// All or nothing: any failed page leaves no "output.tif" (an older one is removed too) and no
// temporary file, and the error names the page ("第 2 页：…") when there are several. Pages
// are rendered two at a time, each through its own temporary JPEG ("outsrc-<page>.jpg" counted
// from 1; "outsrc.jpg" for a one-page document), while a third thread encodes the directories
// in order; so at most two pages' working buffers exist besides the pages read back. Blocks for
// the whole job; never run two at once on one folder.
// Without `keepPages` each page read back is checked and dropped at once (`pages` stays empty),
// so only the pages under way hold fax-size buffers: for callers that want the file alone.
FaxDocumentResult WriteFaxDocument(const std::vector<FaxPageInput>& pages,
                                   const std::string& folder, bool keepPages = true);

}  // namespace sending
