#pragma once
#include <cstdint>
#include <string>

// Decoding of the fax writer's temporary JPEG with libjpeg (API 62) the standard way: stdio
// source, default output parameters (red, green, blue samples; a grey JPEG is widened to three
// equal samples so the threshold sees one layout).

namespace sending {

enum class JpegDecodeResult { kOk, kOpenFailed, kDecodeFailed };

// Receives decoded row y (width * 3 bytes: red, green, blue per pixel), rows in order from 0.
// It must not throw: it runs between libjpeg calls.
using JpegRowSink = void (*)(void* context, int y, const uint8_t* rgb);

// Decodes the JPEG file at `path` row by row into `sink`. The file must be exactly
// width x height. A libjpeg error never ends the process: it comes back as kDecodeFailed, and
// so does a file the decoder had to warn about (cut-off or corrupt data that it would fill with
// grey). Rows already handed over before a failure stay handed over.
JpegDecodeResult DecodeJpegRows(const std::string& path, int width, int height, JpegRowSink sink,
                                void* context);

// The same into `rgb`, which holds width * height * 3 bytes, row after row.
JpegDecodeResult DecodeJpegRgb(const std::string& path, int width, int height, uint8_t* rgb);

}  // namespace sending
