#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {
struct Settings;
}

namespace intake {

// How long one converter may run, and a descriptor that stops it early when it becomes
// readable (the listener's end; -1 for none). With `folderFd` the converters run in that
// folder and relative paths name files in it (the job's private work folder), so no name they
// open leads anywhere else.
struct ConverterLimits {
  std::chrono::milliseconds timeLimit{std::chrono::minutes(3)};
  int cancelFd = -1;
  int folderFd = -1;
};

// One converter run. It counts as done only when the program ran, exited with 0 and left a
// non-empty regular file at the output path.
struct ConversionResult {
  enum class Outcome { Done, NotStarted, Failed, NoOutput, TimedOut, Cancelled };
  Outcome outcome = Outcome::NotStarted;
  std::string program;  // as the settings name it
  platform::ProcessResult process;

  bool Done() const { return outcome == Outcome::Done; }
};

// The converters' argument vectors. Ghostscript: program, "-I<folders joined by ':'>" (only when
// the settings list include folders), "-dNOPAUSE", "-sPAPERSIZE=a4" (A4 unless the document
// sets its size), "-r816x784" (high resolution) or "-r204x196" (fax resolution), "-dBATCH",
// "-sDEVICE=tiffg32d",
// "-sOutputFile=<output>", <input>. A "%" in the output path is doubled, since Ghostscript reads
// that value as a pattern (page numbers); an input path beginning with "-" gets "./" so it is
// not taken for an option.
std::vector<std::string> GhostscriptArguments(const platform::Settings& settings,
                                              const std::string& input, const std::string& output,
                                              bool highResolution);
// tiff2pdf: program, "-x204", "-y196", "-o<output>", <input>.
std::vector<std::string> Tiff2PdfArguments(const platform::Settings& settings,
                                           const std::string& input, const std::string& output);

// Renders PostScript or PDF `input` to a CCITT Group 3 TIFF at `output` (every page), at
// 816 x 784 dpi with highResolution, else at the fax resolution 204 x 196 dpi.
ConversionResult RunGhostscript(const std::string& input, const std::string& output,
                                bool highResolution, const ConverterLimits& limits = {});

// Wraps the TIFF `input` (every page) into the PDF `output`.
ConversionResult RunTiff2Pdf(const std::string& input, const std::string& output,
                             const ConverterLimits& limits = {});

}  // namespace intake
