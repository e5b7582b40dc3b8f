#pragma once
#include <string>

#include "sending/cover_source.h"

namespace printer {

// The cover drawing, for a job that asks for a cover page: the module libvarnel_covers.so,
// which brings Qt Gui and OpenCV and so is loaded only then (every other job starts without
// them). It is found through the backend's run path: beside it in the build folder,
// <libdir>/varnel when installed. Null with the reason in `error` when it cannot be loaded.
sending::CoverMaker LoadCoverMaker(std::string& error);

}  // namespace printer
