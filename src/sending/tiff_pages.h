#pragma once
#include <QImage>
#include <string>

// The pages of a multi-page TIFF (a fax), read one at a time, so a long fax is never decoded
// whole.
namespace sending {

// The number of pages (TIFF directories); 0 when `path` is no TIFF that libtiff can read.
int TiffPageCount(const std::string& path);

struct TiffPage {
  QImage image;     // Format_Grayscale8 for one-channel pages, else Format_RGB32
  double xDpi = 0;  // the page's resolution; 0 when the file names none
  double yDpi = 0;
};

// Pages larger than this many pixels are refused instead of decoded (a damaged or hostile
// header could ask for gigabytes).
inline constexpr long long kMaxTiffPagePixels = 120'000'000;

// Reads page `index` (0-based). False with the reason in `error` (the user's language).
bool ReadTiffPage(const std::string& path, int index, TiffPage& page, std::string& error);

}  // namespace sending
