#include "files/image_files.h"

#include <tiffio.h>

#include <QRect>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "files/black_white_file.h"
#include "files/document_page.h"
#include "files/document_pages.h"
#include "files/image_header.h"
#include "platform/message_box.h"
#include "view/adv_tracker.h"
#include "view/app_state.h"
#include "view/cv_image.h"
#include "view/view.h"

namespace files {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoadFailed = "载入图像失败";
constexpr const char* kLoadCaption = "消息";
constexpr const char* kSaveCaption = "提示";

// The text from the last "." of the whole path, as the open sequence decides "TIFF or not";
// "" without a ".".
std::string PathSuffix(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The extension of the file name only (after the last "/"), so a "." in a folder name does not
// count; "" when the name has none.
std::string NameExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

int QuietTiffMessage(TIFF*, void*, const char*, const char*, va_list) {
  return 1;  // handled: nothing goes to stderr
}

}  // namespace

// A JPEG file (by content) that ends before its end-of-image marker: the decoder would fill the
// missing rows with grey and report success. Walks the marker segments from the start (so a
// thumbnail inside APP1 is skipped whole) and each scan's entropy-coded data up to the next
// marker (FF 00 is a stuffed byte, FF D0..D7 a restart). Bytes after the end marker do not
// matter; a structure it does not understand is left to the decoder.
bool IsTruncatedJpeg(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char start[2] = {0, 0};
  if (!file.read(reinterpret_cast<char*>(start), 2) || start[0] != 0xFF || start[1] != 0xD8) {
    return false;  // not a JPEG
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  const size_t n = bytes.size();
  auto isRestart = [](unsigned char m) { return m >= 0xD0 && m <= 0xD7; };
  size_t i = 0;
  while (true) {
    if (i >= n) return true;
    if (bytes[i] != 0xFF) return false;
    while (i < n && bytes[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) return true;
    const unsigned char marker = bytes[i++];
    if (marker == 0xD9) return false;                   // end of image: whole
    if (marker == 0x01 || isRestart(marker)) continue;  // markers without a segment
    if (i + 2 > n) return true;
    const size_t length = (static_cast<size_t>(bytes[i]) << 8) | bytes[i + 1];
    if (length < 2) return false;
    i += length;
    if (i > n) return true;
    if (marker == 0xDA) {  // start of scan: entropy-coded data follows
      while (true) {
        if (i + 1 >= n) return true;
        const unsigned char next = bytes[i + 1];
        if (bytes[i] == 0xFF && next != 0x00 && next != 0xFF && !isRestart(next)) break;
        ++i;
      }
    }
  }
}

namespace {

void ReportSaveFailure(const std::string& name, const std::string& why) {
  platform::ShowMessage("保存图像失败：" + name + "\n" + why, kSaveCaption,
                        platform::MessageIcon::Warning, true);
}

// Puts a freshly decoded page in place under PageLock and notes what file it matches.
void PublishLoadedPage(view::AppState& state, view::CvImage& loaded, const std::string& path) {
  const uint64_t fingerprint = PageFingerprint(std::as_const(loaded).Image());
  std::lock_guard<std::mutex> hold(state.PageLock);
  editing::BumpPageEpoch(state);  // results of workers started on the old page are dropped
  view::CvImage& page = state.PageImage;
  // The decoded holder is thrown away after this, so its buffers move over without a copy.
  page.Image() = std::as_const(loaded).Image();
  page.Source() = loaded.Source();
  state.CurrentFilePath = path;
  state.LoadedFilePath = path;
  state.LoadedPageFingerprint = fingerprint;
}

// Whether saving as ".tif" may copy the current file: it is a ".tif" file and the page still is
// exactly what was loaded from it, or it is the fax rendering shown now.
bool MayCopyCurrentTiff(view::AppState& state, std::string* from) {
  std::shared_ptr<editing::EditHistory> history;
  cv::Mat shown;
  std::string loadedPath;
  uint64_t loadedFingerprint;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    *from = state.CurrentFilePath;
    history = state.History;
    shown = std::as_const(state.PageImage).Image();
    loadedPath = state.LoadedFilePath;
    loadedFingerprint = state.LoadedPageFingerprint;
  }
  if (PathSuffix(*from) != ".tif") return false;
  if (history && PathSuffix(history->CurrentStepPath()) != ".tif") return false;
  if (state.FaxRendered) return true;
  return loadedPath == *from && PageFingerprint(shown) == loadedFingerprint;
}

// Encodes the page by the name's extension. A black-and-white page goes to PNG and TIFF at one
// bit per pixel (Group 4 in TIFF) with its resolution; anything else through the page's encoder.
bool EncodePage(const view::CvImage& page, const std::string& name) {
  if (IsBlackWhiteFileName(name)) {
    const cv::Mat blackWhite = BlackWhitePixels(page.Image());
    if (!blackWhite.empty()) {
      int dpiX = 0, dpiY = 0;
      page.GetResolution(&dpiX, &dpiY);
      return WriteBlackWhiteImageFile(blackWhite, name, dpiX, dpiY);
    }
  }
  return page.Save(name);
}

bool CopyFile(const std::string& from, const std::string& to, std::string* why) {
  std::error_code error;
  if (fs::exists(to, error) && fs::equivalent(from, to, error)) return true;  // already there
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error)) {
    *why = error.message();
    return false;
  }
  return true;
}

}  // namespace

// Only regular files are read (a FIFO or device would block or never end), and only when their
// header declares a size the holder takes: a small file may declare a picture of gigabytes.
bool PageFileReadable(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  return ImageSizeAllowed(path) && !IsTruncatedJpeg(path);
}

bool DecodePageFile(const std::string& path, view::CvImage& holder) {
  return PageFileReadable(path) && holder.Load(path, view::kForceColour);
}

void ReadPageFileResolution(const std::string& path, int* x, int* y) {
  *x = 0;
  *y = 0;
  const std::string suffix = PathSuffix(path);
  if (suffix == ".tif" || suffix == ".tiff") ReadTiffResolution(path, x, y);
}

int ReadTiffResolution(const std::string& path, int* x, int* y) {
  *x = 0;
  *y = 0;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffMessage, nullptr);
  // "c": no strip chopping; the directories are only looked at.
  TIFF* tiff = TIFFOpenExt(path.c_str(), "rc", options);
  TIFFOpenOptionsFree(options);
  if (!tiff) return 0;
  int found = 0;
  do {
    if (TIFFIsTiled(tiff)) continue;
    float rx = 0, ry = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &rx) != 1) rx = 0;
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &ry) != 1) ry = 0;
    // Fraction dropped; values outside int (a corrupt tag) count as absent.
    *x = rx >= 0 && rx < 2147483647.0f ? static_cast<int>(rx) : 0;
    *y = ry >= 0 && ry < 2147483647.0f ? static_cast<int>(ry) : 0;
    found = 1;
    break;
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return found;
}

bool OpenImageFile(view::AppState& state, const std::string& path) {
  if (IsDocumentFile(path)) return OpenDocumentFile(state, path);
  // Decoded aside first: a file that cannot be loaded leaves the page, its history, the view
  // and the current file path as they were.
  view::CvImage loaded;
  if (!DecodePageFile(path, loaded)) {
    platform::ShowMessage(kLoadFailed, kLoadCaption, platform::MessageIcon::None, false);
    return false;
  }
  state.ActiveTracker.reset();
  editing::StartNewHistory(state);
  ResetView(state);
  PublishLoadedPage(state, loaded, path);
  int rx = 0, ry = 0;
  ReadPageFileResolution(path, &rx, &ry);
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    state.PageImage.SetResolution(rx, ry);
  }
  editing::RecordNewPage(state);
  state.History->MarkSaved();
  StartOneDocument(state);
  return true;
}

bool OpenDroppedFiles(view::AppState& state, const std::vector<std::string>& paths) {
  if (paths.size() != 1) return false;
  return OpenImageFile(state, paths.front());
}

const char* SaveFilterExtension(int filterIndex) {
  switch (filterIndex) {
    case 2:
      return ".png";
    case 3:
      return ".bmp";
    case 4:
      return ".tif";
    default:
      return ".jpg";
  }
}

std::string SaveTargetName(const std::string& chosenName, int filterIndex) {
  if (!NameExtension(chosenName).empty()) return chosenName;
  return chosenName + SaveFilterExtension(filterIndex);
}

bool SaveImageFile(view::AppState& state, const std::string& chosenName, int filterIndex) {
  if (!state.HasPage()) return false;
  const std::string name = SaveTargetName(chosenName, filterIndex);
  std::string from;
  const bool copy = NameExtension(name) == ".tif" && MayCopyCurrentTiff(state, &from);
  if (copy) {
    std::string why;
    if (!CopyFile(from, name, &why)) {
      ReportSaveFailure(name, "复制文件出错：" + why);
      return false;
    }
  } else {
    bool written;
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      written = EncodePage(std::as_const(state.PageImage), name);
    }
    if (!written) {
      ReportSaveFailure(name, "文件夹不存在、没有写入权限，或扩展名没有对应的图像格式");
      return false;
    }
  }
  // Read back what was written, so the page shows the file as saved (JPEG losses included).
  view::CvImage saved;
  if (!DecodePageFile(name, saved)) {
    ReportSaveFailure(name, "写入的文件无法重新载入");
    return false;
  }
  PublishLoadedPage(state, saved, name);
  if (state.History) state.History->MarkSaved();
  if (!copy) state.FaxRendered = false;
  if (state.Host) state.Host->Invalidate(state.Host->ClientRect(), true);
  return true;
}

uint64_t PageFingerprint(const cv::Mat& image) {
  // FNV-1a style over 64-bit words of each row, seeded with size and type.
  constexpr uint64_t kPrime = 0x100000001b3ULL;
  uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&](uint64_t v) {
    h = (h ^ v) * kPrime;
    h ^= h >> 29;
  };
  mix(static_cast<uint64_t>(image.cols));
  mix(static_cast<uint64_t>(image.rows));
  mix(static_cast<uint64_t>(image.type()));
  if (image.empty()) return h;
  const size_t rowBytes = image.cols * image.elemSize();
  for (int y = 0; y < image.rows; ++y) {
    const uchar* row = image.ptr<uchar>(y);
    size_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, row + i, 8);
      mix(word);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, row + i, rowBytes - i);
    mix(tail ^ (static_cast<uint64_t>(rowBytes - i) << 56));
  }
  return h;
}

}  // namespace files
