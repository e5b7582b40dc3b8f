#pragma once
#include <string>

#include "intake/job_chain.h"
#include "intake/job_files.h"
#include "intake/job_folder.h"

namespace intake {

// Converts the job `name` of `folder`, checked by CheckJobAt as `job`, into the fax
// name + ".tiff" in that folder. The work happens in a private folder made for this job inside
// the job folder (a fresh, unguessable name, mode 0700): the checked file is linked in and
// must still be the checked one, the converters run there and open only names inside it, and
// only the finished fax is moved out. Then the job file is deleted (while it is still the
// checked file) and the work folder removed, whatever the outcome. On failure the job file
// stays where it was and `keptFile` names it.
ChainResult ConvertInWorkFolder(const JobFolder& folder, const std::string& name,
                                const FileIdentity& job, const ConverterLimits& limits);

}  // namespace intake
