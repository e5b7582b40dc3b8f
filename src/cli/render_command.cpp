// varnel-fax render IMAGE... -o OUT.tif
#include <cstdio>
#include <filesystem>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/fax_input.h"
#include "cli/page_render.h"
#include "cli/temp_folder.h"
#include "files/document_pages.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax render [--clean] 图像... -o 输出.tif\n"
    "为图像（JPEG、PNG、BMP 或 TIFF）写出编辑器会发送的传真：每个图像按打开时的样子\n"
    "适应视图（100 %），由编辑器自己的传真生成程序写成一位、CCITT G4 压缩的 A4 TIFF，\n"
    "204 x 197 dpi。给出几个图像时，按给出的顺序每个图像一页，合成一份多页传真。\n"
    "\n"
    "  -o, --output 输出.tif  传真写到这里（已有的文件被替换）\n"
    "      --clean            先像“文档增强”那样清理每页（去阴影和斑点，局部阈值），\n"
    "                         已是黑白的页面不变\n"
    "  -h, --help             显示本说明\n"
    "\n"
    "退出状态：0 成功；1 失败（原因见标准错误）；2 用法错误。\n";

}  // namespace

// Arguments are checked first, then every input file, and only then is a folder made and the fax
// written, so a refused call leaves the output path untouched.
int RunRender(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"-o", "--output", true}, {"", "--clean", false}});
  // Answered before the checks for images and -o, so `render --help` works without either.
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("render", parsed.error);
  if (parsed.operands.empty()) return UsageError("render", "请至少给出一个图像");
  const std::string output = parsed.Value("--output");
  if (output.empty()) return UsageError("render", "请用 -o 输出.tif 给出输出文件");

  // The whole list is checked before any rendering: a bad third image stops the command before
  // time is spent decoding the first two.
  for (const std::string& image : parsed.operands) {
    const InputCheck input = ClassifyInput(image);
    if (input.kind == InputKind::Missing || input.kind == InputKind::Unreadable) {
      PrintError("render", image + "：" + input.reason);
      return kExitFailed;
    }
    // InputKind::Document alone is not enough, since it also covers PostScript. PagesOfImageFile
    // reads pages only from documents IsDocumentFile accepts and would try to decode others as a
    // picture.
    const bool pdf = input.kind == InputKind::Document && files::IsDocumentFile(image);
    if (input.kind != InputKind::Image && input.kind != InputKind::FaxTiff && !pdf) {
      PrintError("render", image + "：不是图像（JPEG、PNG、BMP 或 TIFF）或 PDF");
      return kExitFailed;
    }
  }

  // Rendered beside the output, so it is put in place by a rename; never half written.
  std::filesystem::path parent = std::filesystem::path(output).parent_path();
  // A bare name such as "out.tif" has an empty parent, which stands for the current folder;
  // "faxes/out.tif" gives "faxes".
  TempFolder work(parent.empty() ? "." : parent.string());
  if (!work.Ok()) {
    PrintError("render", work.Error());
    return kExitFailed;
  }
  const RenderResult rendered =
      RenderImagesAsFax(parsed.operands, work.Path(), parsed.Has("--clean"));
  if (!rendered.ok) {
    PrintError("render", rendered.error);
    return kExitFailed;
  }
  std::string error;
  // The finished fax still lies in the folder `work` holds, so the move has to come before `work`
  // goes out of scope.
  if (!MoveFileInto(rendered.tiffPath, output, error)) {
    PrintError("render", error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
