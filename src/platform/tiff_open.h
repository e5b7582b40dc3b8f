#pragma once
#include <tiffio.h>

#include <memory>
#include <string>

// libtiff files opened without its messages on stderr: a failed call is reported through its
// result, in the user's language, by the caller.
namespace platform {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens `path` for reading; null when libtiff cannot open it.
TiffHandle OpenTiffQuietly(const std::string& path);

}  // namespace platform
