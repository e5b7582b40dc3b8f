#pragma once
#include <tiffio.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/tiff_open.h"

// Writing TIFF directories with libtiff, shared by the document's multi-page TIFF, the
// one-page black-and-white file and the Group 4 data of a PDF page.
namespace files {

// Opens `path` for writing (created or emptied), libtiff's messages kept quiet; null when it
// cannot be created.
platform::TiffHandle CreateTiffQuietly(const std::string& path);

// Sets the fields of a one-bit, min-is-white, CCITT Group 4 directory in one strip of
// `height` rows, with the resolution in dpi (none when 0).
void SetGroup4Fields(TIFF* tiff, uint32_t width, uint32_t height, int dpiX, int dpiY);

// Packs one row of a black-and-white grey picture into bits, most significant first: a set
// bit is a black pixel when `setIsBlack`, else a white one.
void PackBlackWhiteRow(const uint8_t* grey, int width, bool setIsBlack, uint8_t* bits);

// Writes `blackWhite` (grey, 0 and 255) as the current directory: one bit per pixel,
// min-is-white, CCITT Group 4 in a single strip, with the resolution in dpi (none when 0).
// Ends the directory. False when libtiff fails.
bool WriteBlackWhiteDirectory(TIFF* tiff, const platform::PixelView& blackWhite, int dpiX,
                              int dpiY);

// Writes a one-bit page of `width` x `height` pixels already encoded (`group4`, as EncodeGroup4
// gives it) as the current directory, as WriteBlackWhiteDirectory would have. Ends the
// directory. False when libtiff fails.
bool WriteGroup4Directory(TIFF* tiff, int width, int height, std::span<const uint8_t> group4,
                          int dpiX, int dpiY);

// The CCITT Group 4 data (T.6 white and black runs, rows not byte-aligned, ending in EOFB) of
// `blackWhite`, as a PDF's CCITTFaxDecode filter with /K -1 and /BlackIs1 false reads it.
// Empty when encoding fails.
std::vector<uint8_t> EncodeGroup4(const platform::PixelView& blackWhite);

}  // namespace files
