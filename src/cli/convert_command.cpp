// varnel-fax convert JOB -o OUT.tiff
#include <cstdio>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/document_convert.h"
#include "cli/signal_watch.h"
#include "cli/temp_folder.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "Usage: varnel-fax convert JOB -o OUT.tiff\n"
    "Converts the PostScript or PDF file JOB into a fax TIFF (Group 3, 204 x 196 dpi, every\n"
    "page) exactly as a print job is converted: the same checks on JOB (a regular file of your\n"
    "own, not a link, beginning like PostScript or PDF), the same converters and time limits.\n"
    "JOB itself is left as it is.\n"
    "\n"
    "  -o, --output OUT.tiff  where the fax goes (replaced when it exists)\n"
    "  -h, --help             this text\n";

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"-o", "--output", true}});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("convert", parsed.error);
  if (parsed.operands.size() != 1) return UsageError("convert", "give exactly one JOB");
  const std::string output = parsed.Value("--output");
  if (output.empty()) return UsageError("convert", "give the output file with -o OUT.tiff");

  TempFolder work;
  if (!work.Ok()) {
    PrintError("convert", work.Error());
    return kExitFailed;
  }
  intake::ConverterLimits limits;
  limits.cancelFd = CancelFd();
  const ConvertResult converted = ConvertDocument(parsed.operands[0], work.Path(), limits);
  if (!converted.ok) {
    PrintError("convert", converted.cancelled ? "interrupted" : converted.error);
    return kExitFailed;
  }
  std::string error;
  if (!MoveFileInto(converted.tiffPath, output, error)) {
    PrintError("convert", error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
