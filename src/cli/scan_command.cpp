// varnel-fax scan [-d DEVICE] [--source flatbed|adf|duplex] [--mode color|gray|lineart]
//                 [--resolution DPI] -o OUT.tif|OUT.pdf
#include <cstdio>
#include <map>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/scan_input.h"
#include "files/file_extension.h"
#include "files/group4_stream.h"
#include "files/page_save.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax scan [-d 设备] [--source flatbed|adf|duplex] [--mode color|gray|lineart]\n"
    "                      [--resolution DPI] -o 输出.tif|输出.pdf\n"
    "经 SANE 从扫描仪扫描页面，写成多页 TIFF 或 PDF（黑白页每像素一位，灰度和彩色页 JPEG）。\n"
    "平板扫描一页；进纸器一直扫描到没有纸为止。扫描区域是 A4（扫描仪较小时是它的最大区域）。\n"
    "\n"
    "  -d, --device 设备        SANE 设备名（scanimage -L 列出的名字）；默认：找到的第一台\n"
    "      --source 来源        flatbed 平板（默认）、adf 进纸器、duplex 双面进纸器\n"
    "      --mode 模式          color 彩色、gray 灰度（默认）、lineart 黑白\n"
    "      --resolution DPI     分辨率（默认 200），取扫描仪有的最接近的值\n"
    "  -o, --output 输出        写到这里（.tif、.tiff 或 .pdf；已有的文件被替换）\n"
    "  -h, --help               显示本说明\n"
    "\n"
    "标准输出：写好后一行“输出<TAB>页数”。扫描中途出错或被中止（Ctrl+C）时，之前已完整\n"
    "扫描的页面仍写到输出文件，标准错误说明原因，退出状态为 1。\n"
    "\n"
    "退出状态：0 成功；1 失败（原因见标准错误）；2 用法错误，什么也没做。\n";

}  // namespace

int RunScan(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = ScanOptionSpecs();
  specs.push_back({"-o", "--output", true});
  const ParsedArgs parsed = ParseArgs(args, specs);
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("scan", parsed.error);
  if (!parsed.operands.empty()) return UsageError("scan", "多余的参数 " + parsed.operands.front());
  const std::string output = parsed.Value("--output");
  if (output.empty()) return UsageError("scan", "请用 -o 输出.tif 或 -o 输出.pdf 给出输出文件");
  const std::string extension = files::LowerExtension(output);
  if (extension != ".tif" && extension != ".tiff" && extension != ".pdf") {
    return UsageError("scan", "输出文件必须以 .tif、.tiff 或 .pdf 结尾：" + output);
  }
  scanning::ScanRequest request;
  std::string error;
  if (!ScanRequestFromArgs(parsed, &request, &error)) return UsageError("scan", error);

  // Black-and-white pages are encoded while the scanner still sends them (the encoder keeps
  // pace with it), so the file is written at once when the last page ends. Only the scanning
  // thread touches the encoders until the scan has ended.
  std::map<int, files::Group4Stream> encoders;
  auto rows = [&encoders](int page, const platform::PixelView& rowsSoFar) {
    encoders[page].Add(rowsSoFar);
  };
  std::vector<scanning::ScannedPage> scanned;
  const bool whole = ScanFromCommandLine("scan", request, &scanned, rows);
  if (scanned.empty()) return kExitFailed;
  // Every page scanned whole is kept, also when the scan then failed. Written from the scanned
  // bytes themselves: this program loads no image library.
  std::vector<std::vector<uint8_t>> group4(scanned.size());
  std::vector<files::PageView> pages;
  for (size_t index = 0; index < scanned.size(); ++index) {
    const scanning::ScannedPage& page = scanned[index];
    const platform::PixelView view = page.pixels.View();
    const auto encoder = encoders.find(static_cast<int>(index) + 1);
    if (encoder != encoders.end()) group4[index] = encoder->second.Finish(view);
    pages.push_back({view, page.dpiX, page.dpiY, group4[index]});
  }
  if (!files::SavePages(pages, output, &error)) {
    PrintErrorLines("scan", error);
    return kExitFailed;
  }
  std::printf("%s\t%zu\n", output.c_str(), pages.size());
  if (!whole) {
    PrintError("scan", "之前扫描的 " + std::to_string(pages.size()) + " 页已写到 " + output);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
