#pragma once
#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "platform/tiff_open.h"

// libtiff over a byte vector instead of a file, so its encoders serve data that goes elsewhere
// (a PDF page, a page encoded while a scanner still sends it); its messages kept quiet.
namespace files {

// libtiff's open options with its error and warning messages silenced; free them with
// TIFFOpenOptionsFree. Null when libtiff has no memory for them.
TIFFOpenOptions* QuietTiffOptions();

struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

// A TIFF in `file` ("w" or "r", as TIFFOpen takes it); null when libtiff refuses. `file` must
// outlive the handle.
platform::TiffHandle OpenMemoryTiff(MemoryFile& file, const char* mode);

// The raw (still compressed) data of the only strip of the TIFF written into `file`; empty
// when it has no single strip.
std::vector<uint8_t> OnlyStripOf(MemoryFile& file);

}  // namespace files
