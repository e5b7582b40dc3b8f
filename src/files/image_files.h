#pragma once
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace view {
struct AppState;
class CvImage;
}  // namespace view

namespace files {

// Opening and saving page image files (commands 32830 and 32840, and dropped files). No
// widgets here: the dialogs are in image_file_dialog.h.

// XResolution/YResolution (dpi, fraction dropped) of the first strip-organised directory of a
// TIFF file; a missing tag gives 0. Returns 1 when such a directory was found, else 0 with
// (0, 0): a file libtiff cannot open, or one with tiled directories only. libtiff's warnings
// and errors for this file are kept quiet.
int ReadTiffResolution(const std::string& path, int* x, int* y);

// Whether `path` is a JPEG file (by content) that ends before its end-of-image marker (the
// decoder would fill the missing rows with grey and report success); the load sequence
// refuses such a file. False for a whole JPEG and for anything that is not a JPEG.
bool IsTruncatedJpeg(const std::string& path);

// Whether `path` is a regular file whose header declares a picture the page holder takes and
// that is not a JPEG cut short; the pixels are not decoded.
bool PageFileReadable(const std::string& path);
// Decodes `path` as a three-channel colour page into `holder` when PageFileReadable allows it
// (a FIFO or device would block, and a small file may declare a picture of gigabytes).
bool DecodePageFile(const std::string& path, view::CvImage& holder);
// The source resolution the open sequence takes: from files named ".tif" or ".tiff" (the text
// from the path's last "."), else (0, 0).
void ReadPageFileResolution(const std::string& path, int* x, int* y);

// The load sequence. The file is decoded aside first: when it cannot be loaded (missing, not a
// regular file, unreadable, corrupt, 10000 pixels or more on a side) "载入图像失败" / "消息" is
// shown and everything stays as it was. Otherwise: current file path, tracker removed, new
// history, view reset, the page replaced, the source resolution taken from the file when its
// name ends exactly in ".tif" or ".tiff" (else none), and the page fitted, recorded and redrawn.
bool OpenImageFile(view::AppState& state, const std::string& path);

// A drop of exactly one file loads it; a drop of several does nothing. Returns whether a file
// was loaded.
bool OpenDroppedFiles(view::AppState& state, const std::vector<std::string>& paths);

// The extension appended to a name typed without one, for save filters 1..4
// (".jpg", ".png", ".bmp", ".tif"); filter numbers outside 1..4 count as 1.
const char* SaveFilterExtension(int filterIndex);

// The name a save writes: `chosenName` as typed when its file name has an extension (the text
// from the last "." after the last "/"), else with the filter's extension appended.
std::string SaveTargetName(const std::string& chosenName, int filterIndex);

// The save sequence for a name from the save dialog. Does nothing (false) without a page. A
// ".tif" name gets a byte copy of the current file while the page is still exactly what was
// loaded from that ".tif" file (or is the fax rendering of it); otherwise the page is encoded
// by the extension. Then the saved file is read back as the page (history and source resolution
// kept) and the window redrawn. A failed copy, encoding or read-back is reported (caption
// "提示") and leaves the page as it was.
bool SaveImageFile(view::AppState& state, const std::string& chosenName, int filterIndex);

// A fingerprint of an image's size, type and pixels, to tell whether the page still is what
// was loaded.
uint64_t PageFingerprint(const cv::Mat& image);

}  // namespace files
