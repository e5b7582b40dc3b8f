#pragma once
#include <string>

#include "intake/job_conversion.h"
#include "intake/job_files.h"

namespace intake {

// The three converter steps of a job J, in order.
enum class ChainStep {
  HighResolutionTiff,  // J -> J.tif (Ghostscript, 816 x 784 dpi)
  Pdf,                 // J.tif -> J.pdf (tiff2pdf)
  FaxTiff,             // J.pdf -> J.tiff (Ghostscript, 204 x 196 dpi)
};

struct ChainResult {
  bool done = false;
  ChainStep failedStep = ChainStep::HighResolutionTiff;
  ConversionResult conversion;  // the failed step's run
  std::string keptFile;         // where the job's content is now: the failed step's input
  std::string setupProblem;     // why no converter ran at all (the work folder), or ""
};

// Converts the checked job `files.job` (identified by `job`) into files.tiff. Each file is
// deleted only once the next one exists: J after J.tif, J.tif after J.pdf, J.pdf after J.tiff,
// and J only while it is still the file that was checked. A failed step leaves its input where
// it is and removes only the partial output it created itself. With `limits.folderFd`, relative
// names are files of that folder and the converters run in it.
ChainResult ConvertJob(const JobFiles& files, const FileIdentity& job,
                       const ConverterLimits& limits);

// The parts of a failed chain's message, for callers that word it themselves: the step's
// name, why its converter failed, and what the converter said (Ghostscript's "Error" lines and
// the end of the error stream; "" when it said nothing).
const char* StepName(ChainStep step);
std::string FailureReason(const ConversionResult& result, const ConverterLimits& limits);
std::string ConverterReport(const platform::ProcessResult& process);

// The user's message for a failed chain: the job, the step, the reason, where the job's
// content is now, and the end of the converter's error report.
std::string DescribeChainFailure(const JobFiles& files, const ChainResult& result,
                                 const ConverterLimits& limits);

}  // namespace intake
