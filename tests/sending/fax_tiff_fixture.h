#pragma once
// The fax writer's output checked from outside: test pages, the TIFF read back with libtiff, and
// the fax rows worked out independently (the same resample and JPEG, decoded and thresholded
// here).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "sending/fax_tiff_writer.h"

namespace fax_test {

using sending::FaxSize;

// A page with what a fax carries: black strokes of several widths, text, grey and coloured
// patches on both sides of the threshold, a grey ramp and a patch of noise. 8-bit, BGR, then
// reduced to `channels` (1, 3 or 4).
inline cv::Mat DrawPage(int cols, int rows, int channels) {
  cv::Mat page(rows, cols, CV_8UC3, cv::Scalar(255, 255, 255));
  const double unit = cols / 100.0;
  for (int i = 0; i < 12; ++i) {
    const int grey = 112 + 3 * i;  // 112 .. 145, across the threshold
    cv::rectangle(
        page,
        cv::Rect(cvRound(i * 8 * unit), cvRound(4 * unit), cvRound(8 * unit), cvRound(10 * unit)),
        cv::Scalar(grey, grey, grey), cv::FILLED);
  }
  const cv::Scalar colours[] = {{0, 0, 255},   {0, 255, 0},   {255, 0, 0},
                                {234, 159, 0}, {212, 162, 0}, {40, 180, 220}};
  for (int i = 0; i < 6; ++i) {
    cv::rectangle(
        page,
        cv::Rect(cvRound(i * 16 * unit), cvRound(16 * unit), cvRound(14 * unit), cvRound(8 * unit)),
        colours[i], cv::FILLED);
  }
  for (int line = 0; line < 6; ++line) {
    cv::putText(page, "Fax 0123456789 ABCDEFG",
                cv::Point(cvRound(2 * unit), cvRound((32 + 8 * line) * unit)),
                cv::FONT_HERSHEY_SIMPLEX, unit / 12 + 0.2, cv::Scalar(0, 0, 0),
                std::max(1, cvRound(unit / 6)));
  }
  for (int i = 0; i < 5; ++i) {
    const int y = cvRound((82 + 2 * i) * unit);
    cv::line(page, cv::Point(0, y), cv::Point(cols - 1, y + i), cv::Scalar(0, 0, 0), 1 + i);
  }
  for (int x = 0; x < cols; ++x) {
    cv::line(page, cv::Point(x, cvRound(94 * unit)), cv::Point(x, rows - 1),
             cv::Scalar::all(255.0 * x / std::max(1, cols - 1)));
  }
  cv::Mat noise(std::max(1, cvRound(10 * unit)), std::max(1, cvRound(20 * unit)), CV_8UC3);
  cv::theRNG().state = 7;
  cv::randu(noise, 0, 256);
  noise.copyTo(
      page(cv::Rect(cols - noise.cols, 0, noise.cols, noise.rows) & cv::Rect(0, 0, cols, rows)));
  cv::Mat out;
  if (channels == 1) cv::cvtColor(page, out, cv::COLOR_BGR2GRAY);
  if (channels == 3) out = page;
  if (channels == 4) cv::cvtColor(page, out, cv::COLOR_BGR2BGRA);
  return out;
}

// One directory of a TIFF as libtiff reads it back. `missing` lists the tags that were not set;
// `strip` is the directory's one strip as stored (the G4 data).
struct FaxTiffFile {
  bool opened = false;
  std::vector<std::string> missing;
  uint32_t width = 0, height = 0, rowsPerStrip = 0, subfileType = 0, strips = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, fillOrder = 0, orientation = 0, compression = 0,
           unit = 0, page = 0, pages = 0;
  float xres = 0, yres = 0;
  std::string software, dateTime;
  int directories = 0;
  std::vector<std::vector<uint8_t>> rows;  // (width + 7) / 8 bytes each
  std::vector<uint8_t> strip;
};

template <typename... Values>
inline void Get(TIFF* tiff, ttag_t tag, const char* name, FaxTiffFile& file, Values*... values) {
  if (TIFFGetField(tiff, tag, values...) != 1) file.missing.push_back(name);
}

inline FaxTiffFile ReadFaxTiff(const std::string& path, int directory = 0) {
  FaxTiffFile f;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return f;
  if (directory > 0 && TIFFSetDirectory(tiff, static_cast<tdir_t>(directory)) != 1) {
    TIFFClose(tiff);
    return f;
  }
  f.opened = true;
  Get(tiff, TIFFTAG_IMAGEWIDTH, "ImageWidth", f, &f.width);
  Get(tiff, TIFFTAG_IMAGELENGTH, "ImageLength", f, &f.height);
  Get(tiff, TIFFTAG_BITSPERSAMPLE, "BitsPerSample", f, &f.bits);
  Get(tiff, TIFFTAG_SAMPLESPERPIXEL, "SamplesPerPixel", f, &f.samples);
  Get(tiff, TIFFTAG_PHOTOMETRIC, "Photometric", f, &f.photometric);
  Get(tiff, TIFFTAG_ROWSPERSTRIP, "RowsPerStrip", f, &f.rowsPerStrip);
  Get(tiff, TIFFTAG_FILLORDER, "FillOrder", f, &f.fillOrder);
  Get(tiff, TIFFTAG_ORIENTATION, "Orientation", f, &f.orientation);
  Get(tiff, TIFFTAG_COMPRESSION, "Compression", f, &f.compression);
  Get(tiff, TIFFTAG_RESOLUTIONUNIT, "ResolutionUnit", f, &f.unit);
  Get(tiff, TIFFTAG_XRESOLUTION, "XResolution", f, &f.xres);
  Get(tiff, TIFFTAG_YRESOLUTION, "YResolution", f, &f.yres);
  Get(tiff, TIFFTAG_PAGENUMBER, "PageNumber", f, &f.page, &f.pages);
  Get(tiff, TIFFTAG_SUBFILETYPE, "NewSubfileType", f, &f.subfileType);
  char* software = nullptr;
  char* dateTime = nullptr;
  Get(tiff, TIFFTAG_SOFTWARE, "Software", f, &software);
  Get(tiff, TIFFTAG_DATETIME, "DateTime", f, &dateTime);
  if (software) f.software = software;
  if (dateTime) f.dateTime = dateTime;
  f.strips = TIFFNumberOfStrips(tiff);
  if (f.strips == 1) {
    f.strip.resize(TIFFRawStripSize(tiff, 0));
    if (TIFFReadRawStrip(tiff, 0, f.strip.data(), static_cast<tmsize_t>(f.strip.size())) < 0) {
      f.strip.clear();
    }
  }
  std::vector<uint8_t> row(TIFFScanlineSize(tiff));
  for (uint32_t y = 0; y < f.height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) break;
    f.rows.push_back(row);
  }
  f.directories = TIFFNumberOfDirectories(tiff);
  TIFFClose(tiff);
  return f;
}

// Decodes a JPEG the standard libjpeg way; grey pictures come back as three equal samples.
inline std::vector<uint8_t> DecodeJpeg(const std::string& path, int* width, int* height) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  const int n = info.output_components;
  std::vector<uint8_t> samples(size_t(*width) * n);
  std::vector<uint8_t> rgb;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = samples.data();
    jpeg_read_scanlines(&info, &row, 1);
    for (int x = 0; x < *width; ++x) {
      for (int c = 0; c < 3; ++c) rgb.push_back(samples[size_t(x) * n + (n == 3 ? c : 0)]);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return rgb;
}

// The fax rows the writer must produce for `page`, worked out independently: the same resample
// and JPEG written into `scratch`, decoded here, thresholded with the double formula, packed as
// libtiff returns scan lines.
inline std::vector<std::vector<uint8_t>> ExpectedRows(const cv::Mat& page, FaxSize size,
                                                      const std::string& scratch) {
  cv::Mat resampled;
  cv::resize(page, resampled, cv::Size(size.width, size.height), 0, 0, cv::INTER_NEAREST);
  const std::string jpeg = scratch + "/reference.jpg";
  EXPECT_TRUE(cv::imwrite(jpeg, resampled));
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = DecodeJpeg(jpeg, &width, &height);
  EXPECT_EQ(width, size.width);
  EXPECT_EQ(height, size.height);
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      if (std::trunc(0.25 * p[0] + 0.62 * p[1] + 0.13 * p[2]) > 128) {
        rows[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return rows;
}

inline bool Bit(const std::vector<std::vector<uint8_t>>& rows, int x, int y) {
  return (rows[y][x / 8] >> (7 - x % 8)) & 1;
}

// Every pixel of the reloaded page is 255 (white bit) or 0 in all three channels.
inline void ExpectPageShowsRows(const cv::Mat& page, const std::vector<std::vector<uint8_t>>& rows,
                                FaxSize size) {
  ASSERT_EQ(page.type(), CV_8UC3);
  ASSERT_EQ(page.cols, size.width);
  ASSERT_EQ(page.rows, size.height);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uchar v = Bit(rows, x, y) ? 255 : 0;
      if (page.at<cv::Vec3b>(y, x) != cv::Vec3b(v, v, v)) {
        FAIL() << "page pixel " << x << "," << y << " is not " << int(v);
      }
    }
  }
}

// The first row that differs, or -1.
inline int FirstDifferentRow(const std::vector<std::vector<uint8_t>>& a,
                             const std::vector<std::vector<uint8_t>>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t y = 0; y < a.size(); ++y) {
    if (a[y] != b[y]) return static_cast<int>(y);
  }
  return -1;
}

}  // namespace fax_test
