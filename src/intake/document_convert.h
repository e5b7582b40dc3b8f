#pragma once
#include <string>

#include "intake/job_conversion.h"

namespace intake {

struct ConvertResult {
  bool ok = false;
  bool cancelled = false;  // stopped through the limits' cancel descriptor
  std::string error;       // why not, in plain words (Chinese); one reason a line
  std::string tiffPath;    // the fax TIFF inside the folder
};

// A PostScript or PDF file converted as the job listener converts a print job. The command
// only reads `document`, so any readable file will do, whoever owns it and wherever a link
// leads (the listener's own rules guard the files it deletes): it is opened once, checked to
// be a regular file and copied from that same descriptor into `folder` under a name of our
// own ("job.ps" or "job.pdf"), so the converters never see the user's name, whatever bytes it
// holds. The copy goes through the converter chain under `limits`; the result is renamed to
// `folder`/<name of document>.tiff (its name made valid UTF-8), the name the fax is sent
// under. Errors name `document`, never the folder, which its caller removes.
// Copies everything readable from `from` (a file or a pipe) into the new file `to` (mode 0600,
// never an existing one). False with the reason in `error`.
bool CopyInto(int from, const std::string& to, std::string& error);

ConvertResult ConvertDocument(const std::string& document, const std::string& folder,
                              const ConverterLimits& limits);

}  // namespace intake
