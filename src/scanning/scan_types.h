#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"

namespace scanning {

// Where the sheets come from.
enum class Source { Flatbed, Feeder, Duplex };
// What the page becomes: BGR colour, 8-bit grey, or grey holding only 0 and 255.
enum class Mode { Colour, Grey, Lineart };

// The resolution scanned when the user has not chosen one (or the device lacks it: the
// nearest it has).
inline constexpr int kDefaultDpi = 200;
// The page scanned: A4, or the device's largest area where that is smaller.
inline constexpr double kPageWidthMm = 210.0;
inline constexpr double kPageHeightMm = 297.0;

// A scanner as the device list names it.
struct ScannerInfo {
  std::string name;  // what a scan is asked of ("test:0", "genesys:libusb:001:004")
  std::string vendor;
  std::string model;
  std::string type;
  // "vendor model (name)", for a list shown to the user.
  std::string Label() const;
};

// What one scanner offers, read from its options.
struct Capabilities {
  std::vector<Source> sources;   // in the device's order; {Flatbed} when it names none
  std::vector<Mode> modes;       // the modes that can be had from it
  std::vector<int> resolutions;  // the resolutions to offer, ascending
  double maxWidthMm = kPageWidthMm;
  double maxHeightMm = kPageHeightMm;
};

struct ScanRequest {
  std::string device;
  Source source = Source::Flatbed;
  Mode mode = Mode::Grey;
  int dpi = kDefaultDpi;
};

// One page scanned whole: BGR colour or 8-bit grey, and its resolution. Plain bytes, so that
// scanning to a file needs no image library; files::MatOf gives the editor its picture.
struct ScannedPage {
  platform::PixelBuffer pixels;
  int dpiX = kDefaultDpi;
  int dpiY = kDefaultDpi;
};

// Shown a page's first rows while it comes in (page counts from 1; ScanHooks::rows says when).
using PageRowsHandler = std::function<void(int page, const platform::PixelView& rowsSoFar)>;

// How a scan (or a look for scanners) ended.
enum class ScanStatus {
  Done,         // every page the source had
  NoLibrary,    // SANE cannot be loaded
  NoScanner,    // the device list is empty
  NotFound,     // the device named is not there (unplugged, switched off)
  Lost,         // the device stopped working in the middle (input/output error)
  Busy,         // another program uses it
  Jammed,       // a sheet stuck in the feeder
  FeederEmpty,  // no sheet in the feeder at the start
  CoverOpen,
  Unsupported,  // the device cannot give what was asked (source, picture format)
  Cancelled,    // the user stopped it
  TimedOut,     // the device stopped answering
  Failed,       // any other error of the device
};

struct ScanOutcome {
  ScanStatus status = ScanStatus::Done;
  int pages = 0;       // pages handed over whole before the end
  std::string detail;  // the device's own word on the error, or what was not supported

  bool Ok() const { return status == ScanStatus::Done; }
};

// The user's text for `outcome` (Chinese, as the program's messages), without the pages kept;
// "" for Done.
std::string OutcomeText(const ScanOutcome& outcome);

// The names the command line uses ("flatbed", "adf", "duplex"; "color", "gray", "lineart") and
// the dialog's words (平板, 进纸器, 双面进纸器; 彩色, 灰度, 黑白).
const char* SourceName(Source source);
const char* ModeName(Mode mode);
const char* SourceLabel(Source source);
const char* ModeLabel(Mode mode);
// From a command-line name; false for an unknown one.
bool ParseSource(const std::string& name, Source* source);
bool ParseMode(const std::string& name, Mode* mode);

}  // namespace scanning
