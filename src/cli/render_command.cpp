// varnel-fax render IMAGE -o OUT.tif
#include <cstdio>
#include <filesystem>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/fax_input.h"
#include "cli/page_render.h"
#include "cli/temp_folder.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "Usage: varnel-fax render IMAGE -o OUT.tif\n"
    "Writes the fax the editor would send for IMAGE (JPEG, PNG, BMP or TIFF) opened and fitted\n"
    "to the view at 100 %: a one-page, one-bit CCITT Group 4 TIFF on the A4 sheet at\n"
    "204 x 197 dpi, made by the editor's own fax writer.\n"
    "\n"
    "  -o, --output OUT.tif   where the fax goes (replaced when it exists)\n"
    "  -h, --help             this text\n";

}  // namespace

int RunRender(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"-o", "--output", true}});
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("render", parsed.error);
  if (parsed.operands.size() != 1) return UsageError("render", "give exactly one IMAGE");
  const std::string output = parsed.Value("--output");
  if (output.empty()) return UsageError("render", "give the output file with -o OUT.tif");

  const std::string& image = parsed.operands[0];
  const InputCheck input = ClassifyInput(image);
  if (input.kind == InputKind::Missing || input.kind == InputKind::Unreadable) {
    PrintError("render", image + ": " + input.reason);
    return kExitFailed;
  }
  if (input.kind != InputKind::Image && input.kind != InputKind::FaxTiff) {
    PrintError("render", image + ": not an image (JPEG, PNG, BMP or TIFF)");
    return kExitFailed;
  }

  // Rendered beside the output, so it is put in place by a rename; never half written.
  std::filesystem::path parent = std::filesystem::path(output).parent_path();
  TempFolder work(parent.empty() ? "." : parent.string());
  if (!work.Ok()) {
    PrintError("render", work.Error());
    return kExitFailed;
  }
  const RenderResult rendered = RenderImageAsFax(image, work.Path());
  if (!rendered.ok) {
    PrintError("render", rendered.error);
    return kExitFailed;
  }
  std::string error;
  if (!MoveFileInto(rendered.tiffPath, output, error)) {
    PrintError("render", error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
