#include "scanning/scan_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scanning/frame_pixels.h"
#include "scanning/sane_device.h"
#include "scanning/sane_session.h"

namespace scanning {
namespace {

constexpr SANE_Int kReadSize = 256 * 1024;

// The open device, cancelled and closed when it goes (the hooks learn first that it goes).
class OpenDevice {
 public:
  OpenDevice(const SaneLibrary& sane, SANE_Handle handle, const ScanHooks& hooks)
      : sane_(sane), handle_(handle), hooks_(hooks) {
    if (hooks_.device) hooks_.device(handle_);
  }
  ~OpenDevice() {
    if (hooks_.device) hooks_.device(nullptr);
    sane_.cancel(handle_);
    sane_.close(handle_);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

 private:
  const SaneLibrary& sane_;
  SANE_Handle handle_;
  const ScanHooks& hooks_;
};

struct PageReader {
  const SaneLibrary& sane;
  SANE_Handle handle;
  const ScanHooks& hooks;
  int pageNumber;
  bool keptAsRead;  // a grey frame is handed over as it is (not made black and white)
  int lastPercent = -1;
  int rowsShown = 0;

  void Alive() const {
    if (hooks.alive) hooks.alive();
  }
  bool Cancelled() const { return hooks.cancelled && hooks.cancelled(); }
  void Progress(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == lastPercent || !hooks.progress) return;
    lastPercent = percent;
    hooks.progress(pageNumber, percent);
  }

  // Shows the whole rows among the first `received` bytes of `raw` to the rows hook.
  void ShowRows(const SANE_Parameters& parameters, const platform::PixelBuffer& raw,
                size_t received) {
    const int whole = static_cast<int>(
        std::min<size_t>(received / raw.Stride(), static_cast<size_t>(raw.Rows())));
    if (whole <= rowsShown) return;
    rowsShown = whole;
    hooks.rows(pageNumber, {raw.Data(), whole, parameters.pixels_per_line, 1, raw.Stride()});
  }

  // Reads one frame whole into `raw` (a row of bytes per line, memory not cleared so the page
  // costs no extra pass); its number of whole lines in `rows`. `frame` of `frames` places it
  // in the page's progress. `showRows`: the frame is the page as it will be handed over.
  SANE_Status ReadFrame(const SANE_Parameters& parameters, int frame, int frames, bool showRows,
                        platform::PixelBuffer* raw, int* rows) {
    const int stride = std::max(parameters.bytes_per_line, 1);
    const bool heightKnown = parameters.lines > 0;
    const size_t expected = heightKnown ? static_cast<size_t>(stride) * parameters.lines : 0;
    *raw = platform::PixelBuffer(heightKnown ? parameters.lines : 1024, stride, 1);
    size_t received = 0;
    // Once `raw` is full, reads go here: a device that sent what it announced now answers EOF,
    // which needs no larger page (and no copy of it). Bytes beyond it make the page grow.
    SANE_Byte spare[4096];
    for (;;) {
      if (Cancelled()) return SANE_STATUS_CANCELLED;
      const size_t room = raw->Stride() * static_cast<size_t>(raw->Rows()) - received;
      SANE_Byte* target = room > 0 ? raw->Data() + received : spare;
      const size_t ask = room > 0 ? std::min<size_t>(room, kReadSize) : sizeof spare;
      SANE_Int length = 0;
      const SANE_Status status = sane.read(handle, target, static_cast<SANE_Int>(ask), &length);
      Alive();
      if (status == SANE_STATUS_EOF) break;
      if (status != SANE_STATUS_GOOD) return status;
      const size_t got = std::min(static_cast<size_t>(std::max(length, 0)), ask);
      if (room == 0 && got > 0) {
        // More than announced (or a height not known before): grow by half.
        const int extraRows = std::max({raw->Rows() / 2, 64, static_cast<int>(got) / stride + 1});
        platform::PixelBuffer larger(raw->Rows() + extraRows, stride, 1);
        std::memcpy(larger.Data(), raw->Data(), received);
        std::memcpy(larger.Data() + received, spare, got);
        *raw = std::move(larger);
      }
      received += got;
      if (heightKnown) {
        if (showRows) ShowRows(parameters, *raw, received);
        Progress(static_cast<int>((frame * 100.0 + 100.0 * received / expected) / frames));
      }
    }
    // A frame that ended because of a cancel (a device may answer EOF to one) is cut short,
    // and one without a whole line is no page: neither is handed over.
    if (Cancelled()) return SANE_STATUS_CANCELLED;
    *rows = static_cast<int>(received / static_cast<size_t>(stride));
    return *rows > 0 ? SANE_STATUS_GOOD : SANE_STATUS_IO_ERROR;
  }

  // Reads the page the device has started: every frame of it (three for a three-pass device).
  // An empty page when it ended on an error or a cancel; its status in `status`.
  platform::PixelBuffer ReadPage(SANE_Status* status, std::string* formatError) {
    platform::PixelBuffer bands[3];  // blue, green, red for a device that sends them apart
    platform::PixelBuffer pixels;
    for (int frame = 0;; ++frame) {
      if (frame > 0) {
        *status = sane.start(handle);
        Alive();
        if (*status != SANE_STATUS_GOOD) return {};
      }
      SANE_Parameters parameters{};
      *status = sane.get_parameters(handle, &parameters);
      if (*status != SANE_STATUS_GOOD) return {};
      const bool band = parameters.format >= SANE_FRAME_RED && parameters.format <= SANE_FRAME_BLUE;
      // 8-bit grey (or one band) is already the page: its lines as they come, no copy.
      const bool asRead = parameters.depth == 8 && parameters.format != SANE_FRAME_RGB &&
                          parameters.format <= SANE_FRAME_BLUE && parameters.pixels_per_line > 0 &&
                          parameters.bytes_per_line >= parameters.pixels_per_line;
      const bool showRows = hooks.rows && asRead && keptAsRead &&
                            parameters.format == SANE_FRAME_GRAY && parameters.last_frame;
      platform::PixelBuffer raw;
      int rows = 0;
      *status = ReadFrame(parameters, band ? frame : 0, band ? 3 : 1, showRows, &raw, &rows);
      if (*status != SANE_STATUS_GOOD) return {};
      platform::PixelBuffer framePixels;
      if (asRead && rows > 0) {
        framePixels = std::move(raw);
        framePixels.KeepRows(rows);
        framePixels.KeepCols(parameters.pixels_per_line, 1);
      } else if (!FramePixels(parameters, raw.Data(), rows, &framePixels, formatError)) {
        *status = SANE_STATUS_UNSUPPORTED;
        return {};
      }
      if (band) {
        bands[SANE_FRAME_BLUE - parameters.format] = std::move(framePixels);
      } else {
        pixels = std::move(framePixels);
      }
      if (parameters.last_frame || frame >= 2) break;
    }
    if (pixels.Empty()) {
      pixels = MergeBands(bands);
      if (pixels.Empty()) {
        *status = SANE_STATUS_IO_ERROR;
        return {};
      }
    }
    Progress(100);
    return pixels;
  }
};

// Scans every page from the open device; returns how it ended, the device still open.
ScanOutcome ScanPages(const SaneLibrary* sane, SANE_Handle handle, const ScanRequest& request,
                      const ScanHooks& hooks) {
  DeviceOptions options(*sane, handle);
  AppliedRequest applied;
  ScanOutcome outcome;
  if (!ApplyRequest(options, request, &applied, &outcome)) return outcome;

  const bool feeder = request.source != Source::Flatbed;
  for (int page = 1;; ++page) {
    if (hooks.cancelled && hooks.cancelled()) {
      outcome.status = ScanStatus::Cancelled;
      return outcome;
    }
    SANE_Status status = sane->start(handle);
    if (hooks.alive) hooks.alive();
    if (status == SANE_STATUS_NO_DOCS && feeder && outcome.pages > 0) return outcome;  // all done
    if (status != SANE_STATUS_GOOD && hooks.cancelled && hooks.cancelled()) {
      status = SANE_STATUS_CANCELLED;
    }
    if (status != SANE_STATUS_GOOD) return OutcomeOf(*sane, status, outcome.pages);

    PageReader reader{*sane, handle, hooks, page, request.mode != Mode::Lineart};
    std::string formatError;
    const platform::PixelBuffer pixels = reader.ReadPage(&status, &formatError);
    if (pixels.Empty()) {
      if (!formatError.empty()) {
        outcome.status = ScanStatus::Unsupported;
        outcome.detail = formatError;
        return outcome;
      }
      // A cancel the user asked for ends as Cancelled whatever the device answered.
      if (hooks.cancelled && hooks.cancelled()) status = SANE_STATUS_CANCELLED;
      return OutcomeOf(*sane, status == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : status,
                       outcome.pages);
    }
    if (hooks.page) hooks.page({PageForMode(pixels, request.mode), applied.dpi, applied.dpi});
    ++outcome.pages;
    if (!feeder) return outcome;
  }
}

}  // namespace

ScanOutcome RunScan(const ScanRequest& request, const ScanHooks& hooks,
                    std::chrono::milliseconds sessionWait) {
  SaneSession session(sessionWait);
  const SaneLibrary* sane = session.Library();
  if (!sane) return session.Failure();
  if (hooks.alive) hooks.alive();
  SANE_Handle handle = nullptr;
  const SANE_Status opened = sane->open(request.device.c_str(), &handle);
  if (hooks.alive) hooks.alive();
  if (opened != SANE_STATUS_GOOD) return OpenOutcome(*sane, opened);
  OpenDevice device(*sane, handle, hooks);
  const ScanOutcome outcome = ScanPages(sane, handle, request, hooks);
  if (hooks.decided) hooks.decided(outcome);
  return outcome;
}

}  // namespace scanning
