/*
 * Converts a user's document through the print-job chain without giving the chain the original.
 * The source is checked first, then copied into the caller's folder; the copy's identity is taken
 * and passed to the chain with the file names derived from it. Each step that fails fills in the
 * error and returns with ok still false.
 */
#include "cli/document_convert.h"

#include <filesystem>
#include <system_error>

#include "intake/job_chain.h"
#include "intake/job_files.h"

namespace cli {

namespace fs = std::filesystem;

ConvertResult ConvertDocument(const std::string& document, const std::string& folder,
                              const intake::ConverterLimits& limits) {
  ConvertResult result;
  std::error_code code;
  const std::string absolute = fs::absolute(document, code).lexically_normal().string();
  if (code) {
    result.error = "cannot find " + document + ": " + code.message();
    return result;
  }
  const intake::JobFileCheck check = intake::CheckJobFile(absolute);
  if (!check.accepted) {
    result.error = document + ": " + check.reason;
    return result;
  }
  std::string name = fs::path(absolute).filename().string();
  // ".ps" becomes "job.ps".
  if (name.empty() || name[0] == '.') name = "job" + name;  // never a hidden or empty name
  const std::string copy = folder + "/" + name;
  if (!fs::copy_file(absolute, copy, fs::copy_options::overwrite_existing, code)) {
    result.error = "cannot copy " + document + ": " + code.message();
    return result;
  }
  // Taken from the copy, not the source, because the copy is the file ConvertJob receives.
  intake::FileIdentity identity;
  if (!intake::IdentifyRegularFile(copy, identity)) {
    result.error = "cannot copy " + document;
    return result;
  }
  const intake::JobFiles files = intake::NamesFor(copy);
  const intake::ChainResult chain = intake::ConvertJob(files, identity, limits);
  if (!chain.done) {
    // Cancellation is reported beside the error text, so callers can tell it from a failed
    // conversion.
    result.cancelled = chain.conversion.outcome == intake::ConversionResult::Outcome::Cancelled;
    result.error = intake::DescribeChainFailure(files, chain, limits);
    return result;
  }
  result.ok = true;
  result.tiffPath = files.tiff;
  return result;
}

}  // namespace cli
