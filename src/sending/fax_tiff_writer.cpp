// The fax writer's flow: size, resample, JPEG round trip, threshold, TIFF, read back. Every
// stage is checked; a failed call leaves neither "output.tif" nor its temporary files behind.
#include "sending/fax_tiff_writer.h"

#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <vector>

#include "platform/image_codec.h"
#include "sending/fax_tiff_writer_stages.h"

namespace sending {
namespace {

namespace fs = std::filesystem;

// The A4 sheet: 794 x 1123 canvas pixels at 100 % zoom, 1686 x 2303 fax pixels.
constexpr double kViewWidth = 794, kViewHeight = 1123;
constexpr double kFaxWidth = 1686, kFaxHeight = 2303;
constexpr double kFaxShortening = 50;  // the fax is this many lines shorter than the sheet

// The largest side a JPEG can have; the temporary JPEG must hold the whole fax.
constexpr int kMaxFaxSide = 65500;

// Truncation toward zero that stays defined for any double: NaN gives 0, values beyond int's
// range the nearest int.
int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Removes `path` unless it is a folder (a folder under our file's name is not ours to delete).
void RemoveFile(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found ||
      status.type() == fs::file_type::directory) {
    return;
  }
  fs::remove(path, error);
}

// The call's files: the temporary JPEG goes on every path; after a failure neither the
// half-written TIFF nor an older "output.tif" stays, so no stale fax can be sent.
class FaxFiles {
 public:
  explicit FaxFiles(const std::string& folder)
      : jpeg_(folder + "/outsrc.jpg"),
        part_(folder + "/output.tif.part"),
        tiff_(folder + "/output.tif") {}
  ~FaxFiles() {
    RemoveFile(jpeg_);
    if (!done_) {
      RemoveFile(part_);
      RemoveFile(tiff_);
    }
  }
  const std::string& Jpeg() const { return jpeg_; }
  const std::string& Part() const { return part_; }
  const std::string& Tiff() const { return tiff_; }
  // Puts the finished TIFF in place of "output.tif"; false when the rename failed.
  bool Publish() {
    std::error_code error;
    fs::rename(part_, tiff_, error);
    done_ = !error;
    return done_;
  }

 private:
  std::string jpeg_, part_, tiff_;
  bool done_ = false;
};

// The fax-size page buffer is new memory that the resample touches first. Asking for huge pages
// for it turns some 2,800 page faults into a few, which is a large share of the writer's time
// where faults are dear (virtual machines). Only a hint: the kernel may ignore it, and the
// range is the buffer's own, cut inward to whole 2 MB pages.
void AdviseHugePages(const cv::Mat& buffer) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(buffer.data);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + buffer.total() * buffer.elemSize()) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

bool IsSupportedPage(const cv::Mat& page) {
  const int channels = page.channels();
  return page.depth() == CV_8U && page.dims == 2 &&
         (channels == 1 || channels == 3 || channels == 4);
}

// Nearest-neighbour resample to the fax size, written as the temporary JPEG (quality 95, as
// platform::WriteImageFile writes it). A three-channel page is resampled into `work` (fax size,
// CV_8UC3), so the buffer that later holds the reloaded fax serves here too. Returns "" or the
// error text.
std::string WriteTemporaryJpeg(const cv::Mat& page, FaxSize size, const std::string& jpegPath,
                               cv::Mat& work) {
  cv::Mat resampled = page.channels() == 3 ? work : cv::Mat();
  cv::resize(page, resampled, cv::Size(size.width, size.height), 0, 0, cv::INTER_NEAREST);
  RemoveFile(jpegPath);  // never write through a link left under the name
  bool written = false;
  try {
    written = platform::WriteImageFile(jpegPath, resampled);
  } catch (const cv::Exception&) {
    written = false;
  }
  return written ? "" : kFaxJpegWrite;
}

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The stages after the size check; returns "" or the error text, `result.page` on success.
std::string RunStages(const cv::Mat& page, FaxSize size, FaxFiles& files, FaxTiffResult& result) {
  cv::Mat work(size.height, size.width, CV_8UC3);
  AdviseHugePages(work);
  if (std::string error = WriteTemporaryJpeg(page, size, files.Jpeg(), work); !error.empty()) {
    return error;
  }
  RemoveFile(files.Part());  // a part left by an interrupted run
  std::vector<uint8_t> packed;
  const std::string error =
      DecodeAndEncode(files.Jpeg(), files.Part(), size.width, size.height, LocalTimeNow(), packed);
  RemoveFile(files.Jpeg());
  if (!error.empty()) return error;
  // Read back before the name is published, so "output.tif" only ever names a fax that
  // decodes to exactly the bits written.
  if (!ReadFaxTiffBack(files.Part(), packed, size.width, size.height, work)) {
    return kFaxTiffReadBack;
  }
  if (!files.Publish()) return kFaxTiffCreate;
  result.page = work;
  return "";
}

}  // namespace

FaxSize ComputeFaxSize(int drawnWidth, int drawnHeight, double zoomRatio) {
  FaxSize size;
  size.width = TruncateToInt(drawnWidth / (kViewWidth / kFaxWidth) / zoomRatio);
  size.height =
      TruncateToInt(drawnHeight / (kViewHeight / kFaxHeight) / zoomRatio - kFaxShortening);
  return size;
}

FaxTiffResult WriteFaxTiff(const cv::Mat& page, int resolutionX, int resolutionY, int drawnWidth,
                           int drawnHeight, double zoomRatio, const std::string& folder) {
  // The fax grid is always the fax sheet's (204 x 197 dpi), whatever resolution the page came
  // with, so the pair changes neither the size nor the tags.
  (void)resolutionX;
  (void)resolutionY;
  FaxTiffResult result;
  FaxFiles files(folder);
  result.tiffPath = files.Tiff();
  std::string error;
  const FaxSize size = ComputeFaxSize(drawnWidth, drawnHeight, zoomRatio);
  if (page.empty()) {
    error = kFaxNoPage;
  } else if (!IsSupportedPage(page)) {
    error = kFaxBadFormat;
  } else if (size.width <= 0 || size.height <= 0) {
    error = kFaxTooSmall;
  } else if (size.width > kMaxFaxSide || size.height > kMaxFaxSide) {
    error = kFaxTooLarge;
  } else {
    try {
      error = RunStages(page, size, files, result);
    } catch (const std::bad_alloc&) {
      error = kFaxNoMemory;
    } catch (const std::exception&) {
      error = kFaxFailed;  // OpenCV reports its failures (a failed allocation too) this way
    }
  }
  result.ok = error.empty();
  result.error = error;
  if (!result.ok) result.page.release();
  return result;
}

}  // namespace sending
