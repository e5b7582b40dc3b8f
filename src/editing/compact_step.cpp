#include "editing/compact_step.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace editing {

namespace {

// zstd's fastest level: a page of noise and gradients packs nearly as small as at level 3 and
// restores at the same speed.
constexpr int kZstdLevel = 1;
// Bands of about this many bytes: enough of them to keep every core busy, each large enough
// for zstd to find its matches.
constexpr size_t kBandBytes = size_t{1} << 20;

std::mutex hook_lock;
std::function<void(const char*)> fault_hook;

void CallFaultHook(const char* where) {
  std::function<void(const char*)> hook;
  {
    std::lock_guard<std::mutex> hold(hook_lock);
    hook = fault_hook;
  }
  if (hook) hook(where);
}

// Runs task(i) for i in [0, count) on up to one thread per core, the calling thread among them.
// Own threads rather than OpenCV's pool: that pool runs a second caller's loop on one thread
// while it serves the first, and an undo must not slow down while a step is being compacted.
// The first exception thrown by a task is rethrown here once all threads have ended.
template <typename Task>
void RunInParallel(int count, const Task& task) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int threads = std::clamp(std::min(cores, count), 1, 4);
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    for (int i = next++; i < count; i = next++) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
        next = count;  // the others stop at their next band
      }
    }
  };
  std::vector<std::thread> helpers;
  // Room for every helper before the first starts, so that once work has begun only a thread
  // that cannot start (caught below) can go wrong here, never a want of memory.
  helpers.reserve(threads - 1);
  try {
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads: the ones started and this one share the bands.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Decompression contexts kept for the next restore: a fresh one allocates and faults in its
// buffers on every band, which costs more than the decompressing on some machines.
std::mutex contexts_lock;
// Never destroyed: the contexts stay reachable (and in use by late threads) until the end.
std::vector<ZSTD_DCtx*>& spare_contexts = *new std::vector<ZSTD_DCtx*>();
size_t made_contexts = 0;  // contexts handed out by TakeContext so far

ZSTD_DCtx* TakeContext() {
  {
    std::lock_guard<std::mutex> hold(contexts_lock);
    if (!spare_contexts.empty()) {
      ZSTD_DCtx* context = spare_contexts.back();
      spare_contexts.pop_back();
      return context;
    }
  }
  ZSTD_DCtx* context = ZSTD_createDCtx();
  if (!context) throw std::bad_alloc();
  try {
    std::lock_guard<std::mutex> hold(contexts_lock);
    spare_contexts.reserve(made_contexts + 1);
    ++made_contexts;
  } catch (...) {
    ZSTD_freeDCtx(context);
    throw;
  }
  return context;
}

// Never throws: the spare list keeps room for every context made (see TakeContext).
void ReturnContext(ZSTD_DCtx* context) {
  std::lock_guard<std::mutex> hold(contexts_lock);
  spare_contexts.push_back(context);
}

size_t RowBytes(const cv::Mat& image) { return image.cols * image.elemSize(); }

// Packs a black-and-white image to one bit per pixel (most significant bit first, 1 = 255);
// false when some pixel is not all 0 or all 255.
bool PackBits(const cv::Mat& image, CompactStep& step) {
  if (image.depth() != CV_8U) return false;
  const int cn = image.channels();
  const size_t packedRow = (static_cast<size_t>(image.cols) + 7) / 8;
  std::vector<uint8_t> bits(packedRow * image.rows);
  std::atomic<bool> mixed{false};
  const int bands = std::max(1, std::min(image.rows, 16));
  RunInParallel(bands, [&](int band) {
    const int first = image.rows * band / bands;
    const int end = image.rows * (band + 1) / bands;
    for (int y = first; y < end && !mixed; ++y) {
      const uint8_t* p = image.ptr<uint8_t>(y);
      uint8_t* out = bits.data() + packedRow * y;
      for (int x = 0; x < image.cols; ++x, p += cn) {
        const uint8_t v = p[0];
        if (v != 0 && v != 255) return void(mixed = true);
        for (int c = 1; c < cn; ++c) {
          if (p[c] != v) return void(mixed = true);
        }
        if (v) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  });
  if (mixed) return false;
  step.form = CompactStep::Form::Bits;
  step.bands.push_back(std::move(bits));
  return true;
}

void CompressBands(const cv::Mat& image, CompactStep& step) {
  const size_t rowBytes = RowBytes(image);
  const int rowsPerBand = static_cast<int>(std::clamp<size_t>(
      kBandBytes / std::max<size_t>(rowBytes, 1), 1, static_cast<size_t>(image.rows)));
  for (int y = 0; y < image.rows; y += rowsPerBand) step.bandRows.push_back(y);
  const int bands = static_cast<int>(step.bandRows.size());
  step.bandRows.push_back(image.rows);
  step.bands.resize(bands);
  RunInParallel(bands, [&](int band) {
    const int first = step.bandRows[band];
    const int end = step.bandRows[band + 1];
    // Each row minus the row above it (the band's first row as it is), byte by byte mod 256.
    std::vector<uint8_t> filtered(rowBytes * (end - first));
    std::memcpy(filtered.data(), image.ptr<uint8_t>(first), rowBytes);
    for (int y = first + 1; y < end; ++y) {
      const uint8_t* above = image.ptr<uint8_t>(y - 1);
      const uint8_t* row = image.ptr<uint8_t>(y);
      uint8_t* out = filtered.data() + rowBytes * (y - first);
      for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
    }
    std::vector<uint8_t> packed(ZSTD_compressBound(filtered.size()));
    const size_t size =
        ZSTD_compress(packed.data(), packed.size(), filtered.data(), filtered.size(), kZstdLevel);
    if (ZSTD_isError(size)) throw std::bad_alloc();  // zstd fails only for want of memory here
    // An exact-size copy: the bound is larger than the data, and the history keeps this.
    step.bands[band].assign(packed.begin(), packed.begin() + size);
  });
  step.form = CompactStep::Form::Bands;
}

void UnpackBits(const CompactStep& step, cv::Mat& image) {
  const int cn = image.channels();
  const size_t packedRow = (static_cast<size_t>(image.cols) + 7) / 8;
  if (step.bands.size() != 1 || step.bands[0].size() != packedRow * image.rows) {
    throw std::runtime_error("damaged black-and-white step");
  }
  // The 8 pixels of each byte value, all channels: one copy per byte of the packed row.
  std::vector<uint8_t> table(256 * 8 * cn);
  for (int b = 0; b < 256; ++b) {
    for (int bit = 0; bit < 8; ++bit) {
      std::memset(&table[(b * 8 + bit) * cn], (b & (0x80 >> bit)) ? 255 : 0, cn);
    }
  }
  const uint8_t* bits = step.bands[0].data();
  const size_t pixelBytes = 8 * cn;
  const int bands = std::max(1, std::min(image.rows, 16));
  RunInParallel(bands, [&](int band) {
    for (int y = image.rows * band / bands; y < image.rows * (band + 1) / bands; ++y) {
      const uint8_t* in = bits + packedRow * y;
      uint8_t* out = image.ptr<uint8_t>(y);
      const int whole = image.cols / 8;
      for (int i = 0; i < whole; ++i, out += pixelBytes) {
        std::memcpy(out, &table[in[i] * pixelBytes], pixelBytes);
      }
      const int rest = image.cols % 8;
      if (rest) std::memcpy(out, &table[in[whole] * pixelBytes], rest * cn);
    }
  });
}

void DecompressBands(const CompactStep& step, cv::Mat& image) {
  const size_t rowBytes = RowBytes(image);
  const int bands = static_cast<int>(step.bands.size());
  if (step.bandRows.size() != step.bands.size() + 1 || step.bandRows.back() != image.rows) {
    throw std::runtime_error("damaged colour step");
  }
  // One context per thread that may run, taken before any pixel is written: running out of
  // memory then leaves the image untouched.
  struct Contexts {
    std::vector<ZSTD_DCtx*> free;
    std::mutex lock;
    ~Contexts() {
      for (ZSTD_DCtx* context : free) ReturnContext(context);
    }
  } contexts;
  contexts.free.reserve(4);
  for (int i = 0; i < std::min(bands, 4); ++i) contexts.free.push_back(TakeContext());
  RunInParallel(bands, [&](int band) {
    const int first = step.bandRows[band];
    const int end = step.bandRows[band + 1];
    const size_t expected = rowBytes * (end - first);
    const std::vector<uint8_t>& packed = step.bands[band];
    ZSTD_DCtx* context;
    {
      std::lock_guard<std::mutex> hold(contexts.lock);
      context = contexts.free.back();
      contexts.free.pop_back();
    }
    const size_t size = ZSTD_decompressDCtx(context, image.ptr<uint8_t>(first), expected,
                                            packed.data(), packed.size());
    {
      std::lock_guard<std::mutex> hold(contexts.lock);
      contexts.free.push_back(context);
    }
    if (ZSTD_isError(size) || size != expected) throw std::runtime_error("damaged colour step");
    for (int y = first + 1; y < end; ++y) {
      const uint8_t* above = image.ptr<uint8_t>(y - 1);
      uint8_t* row = image.ptr<uint8_t>(y);
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
    }
  });
}

size_t PackedBytes(const CompactStep& step) {
  size_t total = 0;
  for (const std::vector<uint8_t>& band : step.bands) total += band.size();
  return total;
}

}  // namespace

size_t CompactStep::Bytes() const {
  if (form == Form::Stored) return stored.empty() ? 0 : stored.total() * stored.elemSize();
  return PackedBytes(*this);
}

CompactStep CompactImage(const cv::Mat& image) {
  CallFaultHook("compact");
  CompactStep step;
  step.rows = image.rows;
  step.cols = image.cols;
  step.type = image.type();
  if (image.empty() || image.dims != 2) {
    step.stored = image;
    return step;
  }
  if (PackBits(image, step)) return step;
  CompressBands(image, step);
  if (PackedBytes(step) < image.total() * image.elemSize()) return step;
  // Nothing gained (noise, or a tiny page): keep the pixels. The history owns them and never
  // writes into them, so a continuous image is kept without a copy.
  step.bands.clear();
  step.bandRows.clear();
  step.form = CompactStep::Form::Stored;
  step.stored = image.isContinuous() ? image : image.clone();
  return step;
}

cv::Mat RestoreImage(const CompactStep& step) {
  cv::Mat image;
  RestoreImageInto(step, image);
  return image;
}

void RestoreImageInto(const CompactStep& step, cv::Mat& image) {
  CallFaultHook("restore");
  if (step.form == CompactStep::Form::Stored) {
    step.stored.copyTo(image);
    return;
  }
  image.create(step.rows, step.cols, step.type);
  if (step.form == CompactStep::Form::Bits) {
    UnpackBits(step, image);
  } else {
    DecompressBands(step, image);
  }
}

void SetCompactFaultHook(std::function<void(const char* where)> hook) {
  std::lock_guard<std::mutex> hold(hook_lock);
  fault_hook = std::move(hook);
}

}  // namespace editing
