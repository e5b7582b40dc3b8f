// varnel-fax convert DOCUMENT -o OUT.tiff
#include <cstdio>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/signal_watch.h"
#include "cli/temp_folder.h"
#include "intake/document_convert.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax convert 文档 -o 输出.tiff\n"
    "把 PostScript 或 PDF 文档转换成传真 TIFF（G3 压缩，204 x 196 dpi，每页都在），与打印\n"
    "任务的转换相同：同样的转换程序和时间限制。文档只被读取，不论属于谁，也不被改动：\n"
    "转换的是它在私有临时文件夹中的副本。\n"
    "\n"
    "  -o, --output 输出.tiff  传真写到这里（已有的文件被替换）\n"
    "  -h, --help              显示本说明\n"
    "\n"
    "退出状态：0 成功；1 失败（原因见标准错误，每个原因一行）；2 用法错误。\n";

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"-o", "--output", true}});
  // Help comes first, so it works without a document or an output name.
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("convert", parsed.error);
  if (parsed.operands.size() != 1) return UsageError("convert", "请给出一个文档");
  const std::string output = parsed.Value("--output");
  // A missing option and an empty value both read as "", so this one test refuses both before any
  // work starts.
  if (output.empty()) return UsageError("convert", "请用 -o 输出.tiff 给出输出文件");

  // Must stay alive until the return: the converter works in this folder, and the finished TIFF is
  // moved out of it at the end.
  TempFolder work;
  if (!work.Ok()) {
    PrintError("convert", work.Error());
    return kExitFailed;
  }
  intake::ConverterLimits limits;
  // Lets a cancel request stop the converter while it runs; the result then has cancelled set.
  limits.cancelFd = CancelFd();
  const intake::ConvertResult converted =
      intake::ConvertDocument(parsed.operands[0], work.Path(), limits);
  if (!converted.ok) {
    // A cancelled run prints its own fixed text in place of the converter's error, which may span
    // several lines.
    PrintErrorLines("convert", converted.cancelled ? "转换被中止" : converted.error);
    return kExitFailed;
  }
  std::string error;
  // The output path is touched only here, so a failed or cancelled conversion leaves an existing
  // file there as it was.
  if (!MoveFileInto(converted.tiffPath, output, error)) {
    PrintError("convert", error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
