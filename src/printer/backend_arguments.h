#pragma once
#include <string>

#include "printer/backend_status.h"

namespace printer {

// How CUPS called the backend: with no argument it lists its device; with five or six it prints
// one job (job id, user, title, copies, options, and the document's file, or stdin without one).
struct BackendCall {
  enum class Kind { Discover, Job, Usage };
  Kind kind = Kind::Usage;
  std::string jobId;  // decimal digits only: it becomes part of a file name
  std::string user;
  std::string title;
  std::string options;  // CUPS's option text ("name=value name=value ...")
  std::string file;     // "" = the document comes on stdin
};

BackendCall ReadArguments(int argc, const char* const* argv);

// The device line CUPS lists for this backend (stdout, one line).
std::string DiscoveryLine();

// The usage text for a wrong call (stderr).
std::string UsageText(const std::string& program);

// A job id CUPS hands over is a positive decimal number; anything else is a wrong call.
bool IsJobId(const std::string& text);

}  // namespace printer
