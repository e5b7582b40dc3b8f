#pragma once
#include <string>

namespace platform {

// Why a file operation failed (its errno value), in the user's words: the common causes named,
// any other with the system's own text.
std::string FileErrorText(int error);

}  // namespace platform
