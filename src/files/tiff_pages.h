#pragma once
#include <string>
#include <vector>

#include "files/document_page.h"

namespace files {

// Every directory of the TIFF file `path` as a page, with libtiff: one-bit and 8-bit grey pages
// in strips come back grey (black-and-white ones with only 0 and 255), any other kind (colour,
// palette, YCbCr, tiled, other depths) through libtiff's RGBA reader as BGR, grey ones turned
// grey again. Resolution from the tags (centimetres converted; none gives 200 dpi). A file
// that is not a TIFF, a damaged directory or a page of kMaxImageSide pixels or more on a side
// gives no pages and a message. `progress` is asked after each page.
DocumentRead ReadTiffPages(const std::string& path, const PageProgress& progress = {});

}  // namespace files
