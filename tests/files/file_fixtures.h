#pragma once
// Image files made in code for the open/save tests: TIFFs written with libtiff (strips or
// tiles, with or without resolution tags), other formats with cv::imwrite, cut or spoilt
// copies, and a fresh AppState in a temporary program folder.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "editing/worker_start.h"
#include "support/message_recorder.h"
#include "support/recording_host.h"
#include "view/app_state.h"

struct TiffDirectory {
  bool tiled = false;
  float xres = 0, yres = 0;  // 0: no resolution tags
  int width = 32, height = 16;
};

// Writes one directory per entry, 8-bit grey, uncompressed; pixels are x + y.
inline void WriteTiff(const std::string& path, const std::vector<TiffDirectory>& directories) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (const TiffDirectory& d : directories) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, d.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, d.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (d.xres > 0) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, d.xres);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, d.yres);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint8_t> pixels(d.width * d.height);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) pixels[y * d.width + x] = static_cast<uint8_t>(x + y);
    if (d.tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      std::vector<uint8_t> tile(16 * 16);
      for (int ty = 0; ty < d.height; ty += 16) {
        for (int tx = 0; tx < d.width; tx += 16) {
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
              tile[y * 16 + x] =
                  (ty + y < d.height && tx + x < d.width) ? pixels[(ty + y) * d.width + tx + x] : 0;
          TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
        }
      }
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, d.height);
      TIFFWriteEncodedStrip(tiff, 0, pixels.data(), pixels.size());
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

inline std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(file)), {});
}

inline void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A page of noise (so JPEG losses show) of the given size.
inline cv::Mat NoisePage(int width, int height, int seed = 1) {
  cv::Mat page(height, width, CV_8UC3);
  cv::theRNG().state = seed;
  cv::randu(page, 0, 256);
  return page;
}

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    qputenv("VARNEL_PROGRAM_FOLDER", dir.path().toUtf8());
    state.Host = &host;
    state.Ruler = view::CanvasPoint{103, 55};
    state.PagePlacement.x = 103;
    state.PagePlacement.y = 55;
  }
  ~FilesTest() override { editing::WaitForWorkers(); }

  std::string Path(const std::string& name) const {
    return dir.filePath(QString::fromStdString(name)).toStdString();
  }

  // `photo` becomes the page as if opened from "photo.jpg" in the folder: a new history with
  // the photograph as its first step, fitted.
  void OpenPhoto(const cv::Mat& photo) {
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      state.PageImage.Image() = photo.clone();
      state.PageImage.SetSource(photo);
      state.CurrentFilePath = Path("photo.jpg");
    }
    editing::StartNewHistory(state);
    editing::RecordNewPage(state);
  }

  cv::Mat Shown() {
    std::lock_guard<std::mutex> hold(state.PageLock);
    return std::as_const(state.PageImage).Image().clone();
  }

  QTemporaryDir dir;
  MessageRecorder messages;
  RecordingHost host;
  view::AppState state;
};
