// The fax writer's flow: sizes, then per page resample, JPEG round trip and threshold into the
// TIFF, then read back. Every stage is checked; a failed call leaves neither "output.tif" nor
// its temporary files behind.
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

// The call's files: the temporary JPEGs go on every path; after a failure neither the
// half-written TIFF nor an older "output.tif" stays, so no stale fax can be sent.
class FaxFiles {
 public:
  FaxFiles(const std::string& folder, size_t pageCount)
      : part_(folder + "/output.tif.part"), tiff_(folder + "/output.tif") {
    if (pageCount <= 1) {
      jpegs_.push_back(folder + "/" + kFaxJpegName);
    } else {
      for (size_t i = 1; i <= pageCount; ++i) {
        jpegs_.push_back(folder + "/outsrc-" + std::to_string(i) + ".jpg");
      }
    }
  }
  ~FaxFiles() {
    for (const std::string& jpeg : jpegs_) RemoveFile(jpeg);
    if (!done_) {
      RemoveFile(part_);
      RemoveFile(tiff_);
    }
  }
  const std::string& Jpeg(int page) const { return jpegs_[page]; }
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
  std::vector<std::string> jpegs_;
  std::string part_, tiff_;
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

// Why a page cannot be a fax page at all, before any work: "" when it can.
std::string PageProblem(const cv::Mat& page, FaxSize size) {
  if (page.empty()) return kFaxNoPage;
  if (!IsSupportedPage(page)) return kFaxBadFormat;
  if (size.width <= 0 || size.height <= 0) return kFaxTooSmall;
  if (size.width > kMaxFaxSide || size.height > kMaxFaxSide) return kFaxTooLarge;
  return "";
}

// A page's error as the document reports it: with the page named when there are several, and
// the page's own temporary JPEG named where the text names one.
std::string PageError(std::string error, int page, int pageCount, const FaxFiles& files) {
  if (pageCount <= 1) return error;
  const size_t name = error.find(kFaxJpegName);
  if (name != std::string::npos) {
    error.replace(name, std::string(kFaxJpegName).size(),
                  fs::path(files.Jpeg(page)).filename().string());
  }
  return "第 " + std::to_string(page + 1) + " 页：" + error;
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

// A page up to its rows: resampled into `work` (fax size, CV_8UC3, later the page read back;
// released once the JPEG is written unless `keepWork`), written as its temporary JPEG, and that
// decoded into `sink`. Returns "" or the error text.
std::string RenderPage(const cv::Mat& page, FaxSize size, const std::string& jpegPath,
                       cv::Mat& work, bool keepWork, JpegRowSink sink, void* context) {
  work.create(size.height, size.width, CV_8UC3);
  AdviseHugePages(work);
  if (std::string error = WriteTemporaryJpeg(page, size, jpegPath, work); !error.empty()) {
    return error;
  }
  if (!keepWork) work.release();
  const std::string error = DecodeFaxJpeg(jpegPath, size.width, size.height, sink, context);
  RemoveFile(jpegPath);
  return error;
}

// The stages after the size checks; returns "" or the error text, `pagesOut` on success.
std::string RunStages(const std::vector<FaxPageInput>& pages, const std::vector<FaxSize>& sizes,
                      FaxFiles& files, bool keepPages, std::vector<cv::Mat>& pagesOut) {
  const int count = static_cast<int>(pages.size());
  std::vector<cv::Mat> work(pages.size());
  std::vector<std::vector<uint8_t>> packed;
  RemoveFile(files.Part());  // a part left by an interrupted run
  const EncodeOutcome encoded = RenderAndEncodePages(
      sizes,
      [&](int i, JpegRowSink sink, void* context) {
        return RenderPage(pages[i].page, sizes[i], files.Jpeg(i), work[i], keepPages, sink,
                          context);
      },
      files.Part(), LocalTimeNow(), packed);
  for (int i = 0; i < count; ++i) {
    if (!encoded.pageErrors[i].empty()) return PageError(encoded.pageErrors[i], i, count, files);
  }
  if (!encoded.tiffError.empty()) return encoded.tiffError;
  // Read back before the name is published, so "output.tif" only ever names a fax that
  // decodes to exactly the bits written.
  const std::vector<std::string> readBack = ForEachPage(count, [&](int i) -> std::string {
    const bool same = ReadFaxTiffBack(files.Part(), packed[i], sizes[i].width, sizes[i].height,
                                      work[i], i, count);
    packed[i] = {};  // no longer needed: free it while the other pages are read
    if (!keepPages) work[i].release();
    return same ? "" : kFaxTiffReadBack;
  });
  for (int i = 0; i < count; ++i) {
    if (!readBack[i].empty()) return PageError(readBack[i], i, count, files);
  }
  if (!files.Publish()) return kFaxTiffCreate;
  if (keepPages) pagesOut = std::move(work);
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
  FaxDocumentResult document = WriteFaxDocument(
      {FaxPageInput{page, resolutionX, resolutionY, drawnWidth, drawnHeight, zoomRatio}}, folder);
  FaxTiffResult result;
  result.ok = document.ok;
  result.error = std::move(document.error);
  result.tiffPath = std::move(document.tiffPath);
  if (result.ok) result.page = document.pages.front();
  return result;
}

FaxDocumentResult WriteFaxDocument(const std::vector<FaxPageInput>& pages,
                                   const std::string& folder, bool keepPages) {
  // The fax grid is always the fax sheet's (204 x 197 dpi), whatever resolution a page came
  // with, so the pairs change neither the sizes nor the tags.
  FaxDocumentResult result;
  FaxFiles files(folder, pages.size());
  result.tiffPath = files.Tiff();
  const int count = static_cast<int>(pages.size());
  std::string error = count == 0 ? kFaxNoPage : "";
  std::vector<FaxSize> sizes;
  for (int i = 0; i < count && error.empty(); ++i) {
    const FaxPageInput& page = pages[i];
    sizes.push_back(ComputeFaxSize(page.drawnWidth, page.drawnHeight, page.zoomRatio));
    const std::string problem = PageProblem(page.page, sizes.back());
    if (!problem.empty()) error = PageError(problem, i, count, files);
  }
  if (error.empty()) {
    try {
      error = RunStages(pages, sizes, files, keepPages, result.pages);
    } catch (const std::bad_alloc&) {
      error = kFaxNoMemory;
    } catch (const std::exception&) {
      error = kFaxFailed;  // OpenCV reports its failures (a failed allocation too) this way
    }
  }
  result.ok = error.empty();
  result.error = error;
  if (!result.ok) result.pages.clear();
  return result;
}

}  // namespace sending
