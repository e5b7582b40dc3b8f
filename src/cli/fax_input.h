#pragma once
#include <string>

namespace cli {

// What a file given to `send` is, judged by its content (never by its name).
enum class InputKind {
  Missing,     // no such file
  Unreadable,  // not a regular file, or it cannot be read
  FaxTiff,     // a TIFF whose every page is one-bit, one sample, CCITT Group 3 or 4: sent as it is
  Document,    // PostScript ("%!") or PDF ("%PDF"): converted like a print job
  Image,       // JPEG, PNG, BMP or another TIFF: opened and rendered as the editor does
  Other,       // none of these
};

struct InputCheck {
  InputKind kind = InputKind::Other;
  std::string reason;  // for Missing and Unreadable: why, in plain words (Chinese)
};

InputCheck ClassifyInput(const std::string& path);

// Whether the TIFF at `path` is a fax: every page one-bit, one sample, Group 3 or 4.
bool IsFaxTiff(const std::string& path);

}  // namespace cli
