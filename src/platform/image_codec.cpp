#include "platform/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "platform/image_codec_formats.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Files larger than this are not pictures the program opens (and are not read into memory).
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

enum class Format { kUnknown, kJpeg, kPng, kTiff, kBmp };

// The first bytes of each format; a file's name plays no part.
Format FormatOf(const uint8_t* data, size_t size) {
  auto startsWith = [&](const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
  };
  if (startsWith("\xFF\xD8\xFF", 3)) return Format::kJpeg;
  if (startsWith("\x89PNG\r\n\x1A\n", 8)) return Format::kPng;
  if (startsWith("BM", 2)) return Format::kBmp;
  if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) ||
      startsWith("MM\0+", 4)) {
    return Format::kTiff;
  }
  return Format::kUnknown;
}

// The extension of the file name in `path`, in lower case, with its dot ("" without one).
std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

Format FormatOfName(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe") return Format::kJpeg;
  if (extension == ".png") return Format::kPng;
  if (extension == ".bmp" || extension == ".dib") return Format::kBmp;
  if (extension == ".tif" || extension == ".tiff") return Format::kTiff;
  return Format::kUnknown;
}

// The whole of a regular file; false for anything else (a folder, a pipe that would block, a
// device) or on a read error. Opened without blocking so a pipe is refused, not waited on.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return false;
  struct stat status {};
  if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_size <= 0 || status.st_size > kMaxFileBytes) return false;
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // error, or the file shrank meanwhile
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return !bytes.empty();
}

// Writes `bytes` as the file `path` (created or emptied); on any failure what was written is
// removed again, so no half picture stays under the name.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

bool Encode(Format format, const cv::Mat& image, std::vector<uint8_t>& bytes) {
  switch (format) {
    case Format::kJpeg:
      return codec::EncodeJpeg(image, bytes);
    case Format::kPng:
      return codec::EncodePng(image, bytes);
    case Format::kBmp:
      return codec::EncodeBmp(image, bytes);
    case Format::kTiff:
      return codec::EncodeTiff(image, bytes);
    case Format::kUnknown:
      break;
  }
  return false;
}

}  // namespace

namespace codec {

bool SidesAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageFileSide && height <= kMaxImageFileSide &&
         width * height <= kMaxImageFilePixels;
}

cv::Mat ToMode(const cv::Mat& natural, ImageReadMode mode) {
  if (natural.empty() || mode == ImageReadMode::kUnchanged) return natural;
  const int channels = natural.channels();
  cv::Mat converted;
  if (mode == ImageReadMode::kGrey) {
    if (channels == 1) return natural;
    // Weights in 14-bit fixed point, rounded (the grey OpenCV's BMP and TIFF readers gave,
    // which cvtColor's faster arithmetic misses by one now and then).
    constexpr int kRed = 4899, kGreen = 9617, kBlue = 1868, kShift = 14;
    converted.create(natural.size(), CV_8UC1);
    for (int y = 0; y < natural.rows; ++y) {
      const uint8_t* in = natural.ptr<uint8_t>(y);
      uint8_t* out = converted.ptr<uint8_t>(y);
      for (int x = 0; x < natural.cols; ++x, in += channels) {
        out[x] = static_cast<uint8_t>(
            (in[0] * kBlue + in[1] * kGreen + in[2] * kRed + (1 << (kShift - 1))) >> kShift);
      }
    }
  } else {
    if (channels == 3) return natural;
    cv::cvtColor(natural, converted, channels == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
  }
  return converted;
}

}  // namespace codec

cv::Mat DecodeImage(const uint8_t* data, size_t size, ImageReadMode mode) {
  if (!data || size == 0) return {};
  try {
    switch (FormatOf(data, size)) {
      case Format::kJpeg:
        return codec::DecodeJpeg(data, size, mode);
      case Format::kPng:
        return codec::DecodePng(data, size, mode);
      case Format::kTiff:
        return codec::DecodeTiff(data, size, mode);
      case Format::kBmp:
        return codec::DecodeBmp(data, size, mode);
      case Format::kUnknown:
        break;
    }
  } catch (const std::exception&) {
    // cv::Mat's allocation or a conversion failed: no picture rather than an ended process.
  }
  return {};
}

cv::Mat ReadImageFile(const std::string& path, ImageReadMode mode) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path, bytes)) return {};
  return DecodeImage(bytes.data(), bytes.size(), mode);
}

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
  const Format format = FormatOfName(path);
  if (format == Format::kUnknown || image.empty() || image.dims != 2) return false;
  std::vector<uint8_t> bytes;
  try {
    if (!Encode(format, image, bytes)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return WriteWholeFile(path, bytes);
}

}  // namespace platform
