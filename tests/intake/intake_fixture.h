#pragma once
// Print-job tests: a program folder whose settings point the registry stand-in at a file of the
// test's own (with a free notification port, never the default one), a spool folder for job
// files, PostScript and PDF documents made here, TIFF facts read back with libtiff, and
// datagrams sent on the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "support/file_bytes.h"
#include "support/free_udp_port.h"
#include "support/program_folder_test.h"
#include "support/scoped_env.h"

namespace intake_test {

using test_support::ReadBytes;
using test_support::WriteBytes;

// An executable shell script (a stand-in converter).
inline void WriteScript(const std::string& path, const std::string& body) {
  WriteBytes(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A PostScript document of `pages` A4 pages, each with its number in large letters and a
// frame, so every page renders black pixels.
inline std::string PostScript(int pages) {
  std::string ps =
      "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) +
      "\n<< /PageSize [595 842] >> setpagedevice\n/Helvetica findfont 72 scalefont setfont\n";
  for (int page = 1; page <= pages; ++page) {
    ps += "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n";
    ps +=
        "newpath 50 50 moveto 545 50 lineto 545 792 lineto 50 792 lineto closepath 4 "
        "setlinewidth stroke\n";
    ps += "100 600 moveto (Page " + std::to_string(page) + ") show showpage\n";
  }
  return ps + "%%EOF\n";
}

// The pages of a TIFF file as libtiff reads them.
struct TiffFacts {
  bool opened = false;
  int pages = 0;
  uint16_t compression = 0;  // of every page when they agree, else 0
  float xResolution = 0, yResolution = 0;
  uint32_t width = 0, height = 0;  // of the first page
  bool hasBlack = false;           // some page holds a black pixel
};

inline TiffFacts ReadTiff(const std::string& path) {
  TiffFacts facts;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return facts;
  facts.opened = true;
  do {
    uint16_t compression = 0;
    float x = 0, y = 0;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (facts.pages == 0) {
      facts.compression = compression;
      facts.xResolution = x;
      facts.yResolution = y;
      facts.width = width;
      facts.height = height;
    } else if (compression != facts.compression || x != facts.xResolution ||
               y != facts.yResolution) {
      facts.compression = 0;
    }
    ++facts.pages;
    // Decoding every row also proves the page's data is whole. Min-is-white: a set bit is black.
    std::vector<uint8_t> row(TIFFScanlineSize(tiff));
    for (uint32_t r = 0; r < height; ++r) {
      if (TIFFReadScanline(tiff, row.data(), r) < 0) {
        facts.opened = false;
        break;
      }
      for (uint8_t byte : row) facts.hasBlack = facts.hasBlack || byte != 0;
    }
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return facts;
}

// A UDP port on 127.0.0.1 that was free a moment ago.
using test_support::FreeUdpPort;

inline bool SendDatagram(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
  return sent == static_cast<ssize_t>(bytes.size());
}

// A job notification as the printer's port monitor sends it: the path in UTF-16LE, then (unless
// told otherwise) the U+0000 terminator.
inline std::string Notification(const std::string& path, bool terminator = true) {
  std::string bytes;
  EXPECT_TRUE(platform::Utf8ToUtf16Le(path, bytes));
  if (terminator) bytes += std::string(2, '\0');
  return bytes;
}

}  // namespace intake_test

// A program folder with its own registry files and notification port, and a data folder whose
// job folder (spool_, mode 0700) is the one the listener takes jobs from.
class IntakeTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    registry_ = dir_.filePath("registry/registry.ini").toStdString();
    userRegistry_ = dir_.filePath("user/registry.ini").toStdString();
    // The listener takes jobs only from the user's private job folder, and offers those waiting
    // there when it starts: a test's listener must see an empty one of its own, never the real
    // user's.
    dataHomeEnv_ =
        std::make_unique<ScopedEnv>("XDG_DATA_HOME", dir_.filePath("data").toStdString());
    spool_ = dir_.filePath("data").toStdString() + "/varnel/jobs";
    std::filesystem::create_directories(spool_);
    chmod(spool_.c_str(), 0700);
    port_ = intake_test::FreeUdpPort();
    ASSERT_NE(port_, 0);
    ASSERT_NE(port_, 4567);
    UseSettings("");
    WritePortValue(std::to_string(port_));
  }

  void TearDown() override {
    dataHomeEnv_.reset();
    ProgramFolderTest::TearDown();
  }

  // settings.ini: the registry files of this test, then `extra`.
  void UseSettings(const std::string& extra) {
    WriteSettings("[registry]\nfile=" + registry_ + "\nuser_file=" + userRegistry_ + "\n" + extra);
  }

  void WritePortValue(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(registry_).parent_path());
    intake_test::WriteBytes(registry_, "[SOFTWARE\\Brimcor\\Kevport]\nport=" + text + "\n");
  }

  // A job file in the job folder (or below it); returns its path.
  std::string Job(const std::string& name, const std::string& content) {
    const std::string path = spool_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    intake_test::WriteBytes(path, content);
    return path;
  }

  std::string spool_, registry_, userRegistry_;
  int port_ = 0;
  std::unique_ptr<ScopedEnv> dataHomeEnv_;
};
