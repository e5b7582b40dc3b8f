// The converters run as child processes from argument vectors, never through a shell, so a
// job path with blanks, quotes or Chinese letters reaches them whole as one argument.
#include "intake/job_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/settings.h"

namespace intake {
namespace {

// Ghostscript expands "%d"-style patterns in the output file name; "%%" is a plain "%".
std::string LiteralOutputName(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string NotAnOption(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

bool HasOutput(const std::string& path, int folderFd) {
  struct stat st {};
  return fstatat(folderFd >= 0 ? folderFd : AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         S_ISREG(st.st_mode) && st.st_size > 0;
}

ConversionResult Run(const std::vector<std::string>& arguments, const std::string& output,
                     const ConverterLimits& limits) {
  ConversionResult result;
  result.program = arguments[0];
  platform::ProcessOptions options;
  options.timeLimit = limits.timeLimit;
  options.cancelFd = limits.cancelFd;
  options.workingFolderFd = limits.folderFd;
  result.process = platform::RunProcess(arguments, options);
  using Status = platform::ProcessResult::Status;
  using Outcome = ConversionResult::Outcome;
  switch (result.process.status) {
    case Status::NotStarted:
      result.outcome = Outcome::NotStarted;
      break;
    case Status::TimedOut:
      result.outcome = Outcome::TimedOut;
      break;
    case Status::Cancelled:
      result.outcome = Outcome::Cancelled;
      break;
    case Status::Signalled:
      result.outcome = Outcome::Failed;
      break;
    case Status::Exited:
      if (result.process.exitCode != 0) {
        result.outcome = Outcome::Failed;
      } else {
        result.outcome = HasOutput(output, limits.folderFd) ? Outcome::Done : Outcome::NoOutput;
      }
      break;
  }
  return result;
}

}  // namespace

std::vector<std::string> GhostscriptArguments(const platform::Settings& settings,
                                              const std::string& input, const std::string& output,
                                              bool highResolution) {
  std::vector<std::string> arguments{settings.ghostscriptProgram};
  if (!settings.ghostscriptIncludeFolders.empty()) {
    // Ghostscript splits the list at the system's path separator, ":" here.
    std::string include = "-I";
    for (size_t i = 0; i < settings.ghostscriptIncludeFolders.size(); ++i) {
      if (i > 0) include += ':';
      include += settings.ghostscriptIncludeFolders[i];
    }
    arguments.push_back(include);
  }
  // PAPERSIZE is Ghostscript's name for the default paper; without it the paper follows the
  // machine's (libpaper's /etc/papersize, often letter). A document that sets its own page size
  // keeps it, since the size is not fixed (no FIXEDMEDIA).
  arguments.insert(arguments.end(),
                   {"-dNOPAUSE", "-sPAPERSIZE=a4", highResolution ? "-r816x784" : "-r204x196",
                    "-dBATCH", "-sDEVICE=tiffg32d"});
  arguments.push_back("-sOutputFile=" + LiteralOutputName(output));
  arguments.push_back(NotAnOption(input));
  return arguments;
}

std::vector<std::string> Tiff2PdfArguments(const platform::Settings& settings,
                                           const std::string& input, const std::string& output) {
  return {settings.tiff2pdfProgram, "-x204", "-y196", "-o" + output, NotAnOption(input)};
}

ConversionResult RunGhostscript(const std::string& input, const std::string& output,
                                bool highResolution, const ConverterLimits& limits) {
  return Run(GhostscriptArguments(platform::GetSettings(), input, output, highResolution), output,
             limits);
}

ConversionResult RunTiff2Pdf(const std::string& input, const std::string& output,
                             const ConverterLimits& limits) {
  return Run(Tiff2PdfArguments(platform::GetSettings(), input, output), output, limits);
}

}  // namespace intake
