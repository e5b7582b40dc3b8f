// The JPEG decode with the threshold, and the G4 encoding, overlapped on two threads: rows pass
// from the decoder to the encoder through the packed buffer.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sending/fax_jpeg_decode.h"
#include "sending/fax_tiff_writer.h"
#include "sending/fax_tiff_writer_stages.h"

namespace sending {
namespace {

// How many rows are packed, and whether the decoder gave up. Rows are announced in batches so
// the two threads rarely meet at the lock.
class RowChannel {
 public:
  void Publish(int rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = rows;
    }
    changed_.notify_one();
  }
  void Fail() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
    changed_.notify_one();
  }
  // Waits until row y is packed (true) or the decoder failed before it (false).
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

struct Decoded {
  uint8_t* packed;
  size_t rowBytes;
  int width;
  RowChannel* channel;
};

void PackAndAnnounce(void* context, int y, const uint8_t* rgb) {
  const auto* decoded = static_cast<const Decoded*>(context);
  PackFaxRow(rgb, decoded->width, decoded->packed + decoded->rowBytes * y);
  if ((y + 1) % kBatchRows == 0) decoded->channel->Publish(y + 1);
}

// Joins the encoder on every way out; after a failed decode it stops waiting for rows.
class EncoderThread {
 public:
  EncoderThread(RowChannel& channel, std::thread thread)
      : channel_(channel), thread_(std::move(thread)) {}
  ~EncoderThread() { Join(); }
  void Join() {
    channel_.Fail();  // no effect once every row was announced
    if (thread_.joinable()) thread_.join();
  }

 private:
  RowChannel& channel_;
  std::thread thread_;
};

}  // namespace

std::string DecodeAndEncode(const std::string& jpegPath, const std::string& tiffPath, int width,
                            int height, const std::tm& local, std::vector<uint8_t>& packed) {
  const size_t rowBytes = static_cast<size_t>(width) / 8 + 1;
  packed.assign(rowBytes * height, 0);
  RowChannel channel;
  std::string tiffError;
  EncoderThread encoder(channel, std::thread([&] {
                          try {
                            tiffError = WriteG4Tiff(tiffPath, packed, width, height, local,
                                                    [&](int y) { return channel.WaitFor(y); });
                          } catch (const std::exception&) {
                            tiffError = kFaxNoMemory;
                          }
                        }));
  Decoded decoded{packed.data(), rowBytes, width, &channel};
  const JpegDecodeResult result =
      DecodeJpegRows(jpegPath, width, height, PackAndAnnounce, &decoded);
  if (result == JpegDecodeResult::kOk) channel.Publish(height);
  encoder.Join();
  switch (result) {
    case JpegDecodeResult::kOk:
      return tiffError;
    case JpegDecodeResult::kOpenFailed:
      return kFaxJpegRead;
    case JpegDecodeResult::kDecodeFailed:
      break;
  }
  return kFaxJpegDecode;
}

}  // namespace sending
