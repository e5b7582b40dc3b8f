// The pages' rendering (resample, JPEG round trip, threshold) on two threads and the G4
// encoding on a third: rows pass from a page's decoder to the encoder through the page's packed
// buffer, and the encoder takes the pages in order, so the directories are written in order
// while later pages are still being rendered.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "sending/fax_jpeg_decode.h"
#include "sending/fax_tiff_writer.h"
#include "sending/fax_tiff_writer_stages.h"

namespace sending {
namespace {

// Two renderers: the machine's two cores, with the encoder (the lighter stage) beside them.
// Each page under way holds a fax-size buffer, so this also bounds the working memory.
constexpr int kRenderThreads = 2;

// How many rows of a page are packed, and whether its renderer gave up. Rows are announced in
// batches so the two threads rarely meet at the lock.
class RowChannel {
 public:
  void Publish(int rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = rows;
    }
    changed_.notify_one();
  }
  // No effect on rows already announced: a finished page stays finished.
  void Fail() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
    changed_.notify_one();
  }
  // Waits until row y is packed (true) or the renderer failed before it (false).
  bool WaitFor(int y) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ready_ > y || failed_; });
    return ready_ > y;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ready_ = 0;
  bool failed_ = false;
};

constexpr int kBatchRows = 32;

struct PageRows {
  uint8_t* packed;
  size_t rowBytes;
  int width;
  RowChannel* channel;
};

void PackAndAnnounce(void* context, int y, const uint8_t* rgb) {
  const auto* rows = static_cast<const PageRows*>(context);
  PackFaxRow(rgb, rows->width, rows->packed + rows->rowBytes * y);
  if ((y + 1) % kBatchRows == 0) rows->channel->Publish(y + 1);
}

// Fails the channel on every way out of a page's rendering, an exception's too, so the encoder
// never waits for rows that will not come.
class FailUnlessFinished {
 public:
  explicit FailUnlessFinished(RowChannel& channel) : channel_(channel) {}
  ~FailUnlessFinished() { channel_.Fail(); }

 private:
  RowChannel& channel_;
};

std::string ErrorOfException(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return kFaxNoMemory;
  } catch (...) {
    return kFaxFailed;  // OpenCV reports its failures (a failed allocation too) this way
  }
}

}  // namespace

std::vector<std::string> ForEachPage(int count, const std::function<std::string(int)>& work,
                                     std::atomic<bool>* stop) {
  std::vector<std::string> errors(static_cast<size_t>(std::max(count, 0)));
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const auto run = [&] {
    for (;;) {
      if (failed.load() || (stop && stop->load())) return;
      const int page = next.fetch_add(1);
      if (page >= count) return;
      std::string error;
      try {
        error = work(page);
      } catch (...) {
        error = ErrorOfException(std::current_exception());
      }
      if (!error.empty()) {
        errors[page] = std::move(error);
        failed.store(true);
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(kRenderThreads);  // before any thread exists, so a failure leaves none behind
  for (int t = 1; t < std::min(count, kRenderThreads); ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads: the others take the pages
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  return errors;
}

std::string DecodeFaxJpeg(const std::string& jpegPath, int width, int height, JpegRowSink sink,
                          void* context) {
  switch (DecodeJpegRows(jpegPath, width, height, sink, context)) {
    case JpegDecodeResult::kOk:
      return "";
    case JpegDecodeResult::kOpenFailed:
      return kFaxJpegRead;
    case JpegDecodeResult::kDecodeFailed:
      break;
  }
  return kFaxJpegDecode;
}

EncodeOutcome RenderAndEncodePages(const std::vector<FaxSize>& sizes, const FaxPageRenderer& render,
                                   const std::string& tiffPath, const std::tm& local,
                                   std::vector<std::vector<uint8_t>>& packed) {
  const int count = static_cast<int>(sizes.size());
  EncodeOutcome outcome;
  packed.assign(sizes.size(), {});
  const auto channels = std::make_unique<RowChannel[]>(sizes.size());
  std::vector<G4Page> pages;
  pages.reserve(sizes.size());
  for (int i = 0; i < count; ++i) {
    const size_t rowBytes = static_cast<size_t>(sizes[i].width) / 8 + 1;
    packed[i].assign(rowBytes * sizes[i].height, 0);
    RowChannel* channel = &channels[i];
    pages.push_back(G4Page{packed[i].data(), sizes[i].width, sizes[i].height,
                           [channel](int y) { return channel->WaitFor(y); }});
  }

  std::atomic<bool> encoderFailed{false};
  std::thread encoder([&] {
    try {
      outcome.tiffError = WriteG4TiffPages(tiffPath, pages, local);
    } catch (...) {
      outcome.tiffError = ErrorOfException(std::current_exception());
    }
    if (!outcome.tiffError.empty()) encoderFailed.store(true);
  });
  // Every page that never rendered fails its channel, so the encoder, if still waiting, stops.
  const auto joinEncoder = [&] {
    for (int i = 0; i < count; ++i) channels[i].Fail();
    encoder.join();
  };
  try {
    outcome.pageErrors = ForEachPage(
        count,
        [&](int i) {
          FailUnlessFinished guard(channels[i]);
          PageRows rows{packed[i].data(), static_cast<size_t>(sizes[i].width) / 8 + 1,
                        sizes[i].width, &channels[i]};
          std::string error = render(i, PackAndAnnounce, &rows);
          if (error.empty()) channels[i].Publish(sizes[i].height);
          return error;
        },
        &encoderFailed);
  } catch (...) {
    joinEncoder();
    throw;
  }
  joinEncoder();
  return outcome;
}

std::string DecodeAndEncode(const std::string& jpegPath, const std::string& tiffPath, int width,
                            int height, const std::tm& local, std::vector<uint8_t>& packed) {
  std::vector<std::vector<uint8_t>> pages;
  const EncodeOutcome outcome = RenderAndEncodePages(
      {FaxSize{width, height}},
      [&](int, JpegRowSink sink, void* context) {
        return DecodeFaxJpeg(jpegPath, width, height, sink, context);
      },
      tiffPath, local, pages);
  packed = std::move(pages.front());
  return outcome.pageErrors.front().empty() ? outcome.tiffError : outcome.pageErrors.front();
}

}  // namespace sending
