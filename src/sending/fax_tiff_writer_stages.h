#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sending/fax_jpeg_decode.h"
#include "sending/fax_tiff_writer.h"

// Stages of WriteFaxDocument that live in their own files.

namespace sending {

// The program's texts for the writer's failures.
inline constexpr const char* kFaxNoPage = "没有可传真的页面";
inline constexpr const char* kFaxBadFormat = "页面格式不支持，无法生成传真";
inline constexpr const char* kFaxTooSmall = "传真页面太小，无法生成传真";
inline constexpr const char* kFaxTooLarge = "传真页面太大，无法生成传真";
inline constexpr const char* kFaxJpegWrite = "无法写入临时文件 outsrc.jpg";
inline constexpr const char* kFaxJpegRead = "无法读取临时文件 outsrc.jpg";
inline constexpr const char* kFaxJpegDecode = "临时图像无法解码";
inline constexpr const char* kFaxTiffCreate = "无法创建传真文件 output.tif";
inline constexpr const char* kFaxTiffIncomplete = "传真文件写入不完整";
inline constexpr const char* kFaxTiffReadBack = "传真文件无法读回";
inline constexpr const char* kFaxNoMemory = "内存不足，无法生成传真";
inline constexpr const char* kFaxFailed = "生成传真失败";
// The temporary JPEG's name as the texts above give it; a page of several has its own.
inline constexpr const char* kFaxJpegName = "outsrc.jpg";

// One page for WriteG4TiffPages: `height` rows of width / 8 + 1 bytes at `rows` (from
// PackFaxRows) and, when given, `rowReady(y)`, asked before row y is read (false abandons the
// file).
struct G4Page {
  uint8_t* rows = nullptr;
  int width = 0;
  int height = 0;
  std::function<bool(int)> rowReady;
  // The page's resolution in dots per inch (a page copied from another fax keeps its own).
  float xResolution = 204.0f;
  float yResolution = 197.0f;
};

// Writes `pages` as the CCITT Group 4 fax TIFF at `path`, one one-strip directory per page in
// order, PageNumber i + 1 of pages.size(). The file is created new (an existing file or link of
// that name is refused, never followed), and only once the first page's first row is ready, so
// a first page that fails is reported rather than the file. Every libtiff call is checked and
// nothing goes to stderr. Returns "" when the whole file was written, else one of the texts
// above; the caller removes a file left behind.
std::string WriteG4TiffPages(const std::string& path, const std::vector<G4Page>& pages,
                             const std::tm& local);

// WriteG4TiffPages of the one page `packed` (height rows of width / 8 + 1 bytes).
std::string WriteG4Tiff(const std::string& path, std::vector<uint8_t>& packed, int width,
                        int height, const std::tm& local,
                        const std::function<bool(int)>& rowReady = {});

// Runs `work(i)` for pages 0 .. count - 1 on up to two threads (the caller's and one more), the
// pages taken in order. `work` returns "" or its error text; an exception becomes the text for
// no memory or a failure. After the first error, or once `stop` is set, no further page is
// started, but pages under way finish: as pages are taken in order, the lowest page that fails
// always has its error. Returns the errors by page ("" for pages that succeeded or never ran).
std::vector<std::string> ForEachPage(int count, const std::function<std::string(int)>& work,
                                     std::atomic<bool>* stop = nullptr);

// Decodes the temporary JPEG at `jpegPath` (width x height) into `sink`. Returns "" or the
// text for a JPEG that cannot be read or decoded.
std::string DecodeFaxJpeg(const std::string& jpegPath, int width, int height, JpegRowSink sink,
                          void* context);

// Renders page i: ends by decoding its temporary JPEG with DecodeFaxJpeg into the given sink
// and context. Returns "" or the text of the stage that failed.
using FaxPageRenderer = std::function<std::string(int page, JpegRowSink sink, void* context)>;

struct EncodeOutcome {
  std::vector<std::string> pageErrors;  // by page; "" for pages rendered (or never started)
  std::string tiffError;                // the encoder's
};

// Renders the pages of `sizes` with ForEachPage while a thread of its own writes them with
// WriteG4TiffPages to `tiffPath` as their rows come: the threshold packs each decoded row into
// `packed[i]` (resized to one buffer of height rows of width / 8 + 1 bytes per page), and the
// encoder follows a few rows behind. A failed page or encoder stops what has not started; the
// call returns once every thread is done.
EncodeOutcome RenderAndEncodePages(const std::vector<FaxSize>& sizes, const FaxPageRenderer& render,
                                   const std::string& tiffPath, const std::tm& local,
                                   std::vector<std::vector<uint8_t>>& packed);

// Decodes the temporary JPEG at `jpegPath`, thresholds its rows into `packed` (resized to
// height rows of width / 8 + 1 bytes) and writes them with WriteG4Tiff to `tiffPath`. The
// encoder runs on a second thread a few rows behind the decoder, so the two overlap. Returns ""
// or the text of the stage that failed (the decoder's first).
std::string DecodeAndEncode(const std::string& jpegPath, const std::string& tiffPath, int width,
                            int height, const std::tm& local, std::vector<uint8_t>& packed);

// Reads directory `directory` of the fax TIFF at `path` back with libtiff: it must be the
// width x height one-bit, min-is-black picture whose every row decodes to the same bits as
// `packed`, and the file must hold `directories` directories. Its pixels go into `page`
// (CV_8UC3, width x height, reused when it already has that size and type): white 255 in all
// three channels, black 0, as OpenCV loads such a TIFF in colour. False on any difference.
bool ReadFaxTiffBack(const std::string& path, const std::vector<uint8_t>& packed, int width,
                     int height, cv::Mat& page, int directory = 0, int directories = 1);

}  // namespace sending
