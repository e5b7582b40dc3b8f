/*
 * Feeds a growing page row by row into a TIFF held in memory and hands out just its strip data.
 * Add passes on the rows beyond the encoder's count; a mismatch, grey value or write error drops
 * the encoder, after which Add does nothing and Finish returns empty. Finish takes the encoder
 * away, so it must follow the last Add.
 */
#include "files/group4_stream.h"

#include "files/memory_tiff.h"
#include "files/page_view.h"
#include "files/tiff_writing.h"

namespace files {

struct Group4Stream::Encoder {
  // Declared before tiff so that it is destroyed after the handle opened on it.
  MemoryFile file;
  platform::TiffHandle tiff;
  const uint8_t* first = nullptr;  // the page's memory, which every call must show
  int cols = 0;
  size_t stride = 0;
  int rows = 0;  // encoded so far
  std::vector<uint8_t> bits;
  bool failed = false;

  bool Start(const platform::PixelView& view) {
    tiff = OpenMemoryTiff(file, "w");
    if (!tiff) return false;
    first = view.data;
    cols = view.cols;
    stride = view.stride;
    // One bit per pixel, rounded up to whole bytes: 10 columns take 2.
    bits.resize((static_cast<size_t>(cols) + 7) / 8);
    // One strip whose height grows with every row written (libtiff lengthens the image).
    SetGroup4Fields(tiff.get(), static_cast<uint32_t>(cols), 1, 0, 0);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, UINT32_MAX);
    return true;
  }

  bool Same(const platform::PixelView& view) const {
    return view.data == first && view.cols == cols && view.stride == stride && view.channels == 1;
  }

  void Add(const platform::PixelView& view) {
    if (failed || view.Empty() || view.rows <= rows) return;
    if (!tiff ? !Start(view) : !Same(view)) {
      failed = true;
      return;
    }
    platform::PixelView added = view;
    // With 100 rows encoded and 164 shown, this covers the 64 rows from row 100, so earlier ones
    // are not checked again.
    added.data = view.Row(rows);
    added.rows = view.rows - rows;
    if (!IsBlackWhitePixels(added)) {
      failed = true;
      return;
    }
    for (; rows < view.rows; ++rows) {
      PackBlackWhiteRow(view.Row(rows), cols, true, bits.data());
      if (TIFFWriteScanline(tiff.get(), bits.data(), static_cast<uint32_t>(rows), 0) < 0) {
        failed = true;
        return;
      }
    }
  }
};

Group4Stream::Group4Stream() : encoder_(std::make_unique<Encoder>()) {}
Group4Stream::~Group4Stream() = default;
Group4Stream::Group4Stream(Group4Stream&&) noexcept = default;
Group4Stream& Group4Stream::operator=(Group4Stream&&) noexcept = default;

void Group4Stream::Add(const platform::PixelView& rowsSoFar) {
  if (!encoder_) return;
  encoder_->Add(rowsSoFar);
  // A page that will not be used is let go at once, not at the end of the scan.
  if (encoder_->failed) encoder_.reset();
}

std::vector<uint8_t> Group4Stream::Finish(const platform::PixelView& page) {
  std::unique_ptr<Encoder> encoder = std::move(encoder_);
  // No tiff means no rows were ever added; a differing row count means the code does not cover
  // exactly this page.
  if (!encoder || encoder->failed || !encoder->tiff || !encoder->Same(page) ||
      encoder->rows != page.rows) {
    return {};
  }
  if (TIFFWriteDirectory(encoder->tiff.get()) != 1) return {};
  // Closed before the file is read, so that nothing is still pending in libtiff.
  encoder->tiff.reset();
  return OnlyStripOf(encoder->file);
}

}  // namespace files
