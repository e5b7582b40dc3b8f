#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Stages of WriteFaxTiff that live in their own files.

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

// Writes `packed` (height rows of width / 8 + 1 bytes, from PackFaxRows) as the one-page,
// one-strip CCITT Group 4 fax TIFF at `path`, which is created new (an existing file or link of
// that name is refused, never followed). Every libtiff call is checked and nothing goes to
// stderr. When given, `rowReady(y)` is asked before row y is read; false abandons the file.
// Returns "" when the whole file was written, else one of the texts above; the caller removes a
// file left behind.
std::string WriteG4Tiff(const std::string& path, std::vector<uint8_t>& packed, int width,
                        int height, const std::tm& local,
                        const std::function<bool(int)>& rowReady = {});

// Decodes the temporary JPEG at `jpegPath`, thresholds its rows into `packed` (resized to
// height rows of width / 8 + 1 bytes) and writes them with WriteG4Tiff to `tiffPath`. The
// encoder runs on a second thread a few rows behind the decoder, so the two overlap. Returns ""
// or the text of the stage that failed (the decoder's first).
std::string DecodeAndEncode(const std::string& jpegPath, const std::string& tiffPath, int width,
                            int height, const std::tm& local, std::vector<uint8_t>& packed);

// Reads the fax TIFF at `path` back with libtiff: it must be the width x height one-bit,
// min-is-black picture whose every row decodes to the same bits as `packed`. Its pixels go into
// `page` (CV_8UC3, width x height, reused when it already has that size and type): white 255 in
// all three channels, black 0, as OpenCV loads such a TIFF in colour. False on any difference.
bool ReadFaxTiffBack(const std::string& path, const std::vector<uint8_t>& packed, int width,
                     int height, cv::Mat& page);

}  // namespace sending
