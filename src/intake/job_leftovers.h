#pragma once
#include <ctime>
#include <string>

#include "sending/submit_fax.h"

// What becomes of a print job's fax (J.tiff beside the job file) once its send dialog is done.
namespace intake {

// Faxes kept after a failed send are removed when they are older than this.
inline constexpr int kKeptJobFaxDays = 7;

// Sent or cancelled: `fax` is removed (the send log keeps its own copy of what was sent).
// Any other outcome (the send failed, or its outcome is not known) keeps it, so the user can
// send it again. Returns true when the file was removed.
bool ClearAwayJobFax(const std::string& fax, sending::SubmitResult result);

// Removes from `folder` the faxes of earlier jobs that were kept: regular files named like a
// job file plus ".tiff" (never symbolic links), owned by this user, last changed more than
// kKeptJobFaxDays before `now`. Nothing else in the folder is touched. Returns how many were
// removed.
int PruneKeptJobFaxes(const std::string& folder, std::time_t now);

}  // namespace intake
