#pragma once
#include <string>

#include "intake/job_conversion.h"

namespace cli {

struct ConvertResult {
  bool ok = false;
  bool cancelled = false;  // stopped through the limits' cancel descriptor
  std::string error;       // why not, in plain words
  std::string tiffPath;    // the fax TIFF inside the folder
};

// A PostScript or PDF file converted as the job listener converts a print job: the listener's
// checks on `document` itself (a regular file, not a link, owned by this user, beginning like
// PostScript or PDF), then a copy of it in `folder` (the chain deletes its input, and the
// user's file must stay) goes through the converter chain under `limits`. The result is
// `folder`/<name of document>.tiff.
ConvertResult ConvertDocument(const std::string& document, const std::string& folder,
                              const intake::ConverterLimits& limits);

}  // namespace cli
