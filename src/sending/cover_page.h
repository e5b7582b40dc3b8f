#pragma once
#include <memory>
#include <opencv2/core.hpp>
#include <string>

class QGuiApplication;

// The cover page (封面) put before a fax document: who it is for and from, the date, how many
// pages the fax has, its subject and message. Drawn with Qt's text engine into an image (no
// window), so Chinese and Latin text share one layout; fonts are the ones the build installs
// (Noto Sans CJK SC, DejaVu Sans as fallback).
//
// Rendering needs a QGuiApplication (Qt's font database lives in it); any thread may render
// once it exists. Programs without a window create one with StartWindowlessTextRendering.

namespace sending {

// The pixel size of the fax of an A4 page drawn at zoom 1 (fax_tiff_writer.h): a cover for a
// document takes the size of the document's first page instead.
inline constexpr int kCoverWidth = 1686;
inline constexpr int kCoverHeight = 2253;

struct CoverPage {
  std::string recipientName;    // "" when only the number (or address) is known
  std::string recipientNumber;  // fax number or mail address; several joined by "、"
  std::string sender;           // the user who sends
  std::string company;          // the sender's; "" leaves the line out (so do phone and fax)
  std::string phone;
  std::string fax;
  std::string logoPath;  // an image file drawn at the top right; "" for none
  std::string date;      // as printed, e.g. "2026年12月18日"
  int pageCount = 0;     // pages of the whole fax, this cover included
  std::string subject;
  std::string message;      // wrapped at word boundaries or between Chinese letters; "\n" kept
  int width = kCoverWidth;  // pixels at the fax resolution (204 x 196 dpi)
  int height = kCoverHeight;
};

// The cover as a one-channel 8-bit page, width x height, 0 black and 255 white only (the fax
// is one bit deep). The message takes as many lines as it needs; when it would run past the
// page's foot its letters are made smaller (down to about 7 pt) before anything is cut.
// Returns an empty Mat on failure with the reason in `note`. A logo that cannot be read is left
// out and the page still made: `note` then says so ("" when nothing needs saying).
cv::Mat RenderCoverPage(const CoverPage& cover, std::string* note = nullptr);

// Today's date as the cover prints it ("2026年12月18日"), local time.
std::string CoverDateToday();

// For programs without a window (varnel-fax, a fax server): a QGuiApplication on the offscreen
// platform, so RenderCoverPage can draw text. Call on the main thread and keep the result until
// the last cover is drawn. nullptr when a QGuiApplication exists already (nothing to do).
std::unique_ptr<QGuiApplication> StartWindowlessTextRendering();

}  // namespace sending
