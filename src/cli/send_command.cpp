// varnel-fax send -t RECIPIENTS [-s SUBJECT] [-m TEXT] [--cover] [--account FILE] [--retries N]
//   FILE...
// varnel-fax send --scan [scanner options] -t RECIPIENTS ...
#include <QGuiApplication>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/fax_input.h"
#include "cli/page_render.h"
#include "cli/scan_input.h"
#include "cli/signal_watch.h"
#include "cli/submission.h"
#include "cli/temp_folder.h"
#include "files/document_output.h"
#include "files/document_pages.h"
#include "files/mat_pixels.h"
#include "intake/document_convert.h"
#include "sending/cover_page.h"
#include "sending/recipient_names.h"
#include "sending/submit_fax.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "用法：varnel-fax send -t 接收人 [-s 主题] [-m 正文] [--cover] [--account 账号文件] [--clean]\n"
    "                      [--retries 次数] 文件...\n"
    "      varnel-fax send --scan [-d 设备] [--source 来源] [--mode 模式] [--resolution DPI]\n"
    "                      -t 接收人 [-s 主题] [-m 正文] [--account 账号文件]\n"
    "像发送对话框一样（但不显示它）经账号的网关把文件作为传真发送。文件按内容判断：\n"
    "一位 G3/G4 传真 TIFF 原样发送；PostScript 或 PDF 像打印任务一样转换；图像（JPEG、\n"
    "PNG、BMP、TIFF）像编辑器生成页面那样生成。给出几个文件时，它们都必须是图像，按给出\n"
    "的顺序每个图像一页，合成一份多页传真发送。文件只被读取，不论属于谁。同一时间只有\n"
    "一次提交：正在进行的提交（包括编辑器的）结束后才开始。\n"
    "\n"
    "  -t, --to 接收人          传真号码、邮件地址和通讯录中联系人的名称（varnel-fax\n"
    "                           contacts），以空格或逗号分隔；名称按通讯录换成传真号码；\n"
    "                           号码可写作 010-1234-5678、010.1234.5678 或 (010)12345678，\n"
    "                           号码中有空格时须以 + 或 ( 开头，或用逗号分隔接收人\n"
    "                           （010 1234 5678, 020 8765 4321）\n"
    "  -s, --subject 主题       发给邮件地址的邮件的主题（有封面时也写在封面上）\n"
    "  -m, --message 正文       发给邮件地址的邮件的正文（有封面时也写在封面上）\n"
    "      --cover              在传真前加一页封面（附加封面）：收件人、发件人（settings.ini\n"
    "                           的 [cover]）、日期、含封面的页数、主题和正文；接收人名字\n"
    "                           不同时各自一份封面\n"
    "      --account 账号文件   使用另一个账号文件（默认：程序文件夹中的 kevper.ini）\n"
    "      --retries 次数       接收人因暂时的原因（连不上、超时、4xx 回复）失败时最多重试几次\n"
    "                           （0 不重试；默认取 settings.ini 的 [retry] count，即 3）；\n"
    "                           在前台等待，等待前在标准错误上说明何时重试。5xx 回复不重试\n"
    "      --clean              图像先像“文档增强”那样清理每页（去阴影和斑点，局部阈值）；\n"
    "                           传真 TIFF、PostScript 和单个 PDF 文件照常处理\n"
    "      --scan               不给文件：从扫描仪扫描页面（选项同 varnel-fax scan），\n"
    "                           像编辑器打开的页面一样生成传真发送；扫描不完整时什么也不发送\n"
    "  -h, --help               显示本说明\n"
    "\n"
    "以 + 开头的国际号码只有在网关允许时才能发送（settings.ini 中该网关行的\n"
    "international=1）。\n"
    "\n"
    "标准输出：每个接收人一行，结果一出来就写：\n"
    "  接收人<TAB>结果<TAB>记录编号[<TAB>回复]\n"
    "结果是 accepted（已提交：网关已接受）、refused（失败，回复说明原因）、retry-wait（这次\n"
    "失败，稍后重试：每次尝试一行）、unknown（结果未知：传真已完整发出，但网关的回答没有\n"
    "到达，可能已送达；resend 需要 --force）、not-attempted（前面的接收人失败后未尝试）或\n"
    "interrupted（已中断）。遇到第一个最终失败即停止。最后一行是“提交传真成功！”或\n"
    "“提交传真失败！”。每次尝试都记入发送记录（varnel-fax log）。\n"
    "标准错误：每个原因一行。\n"
    "\n"
    "退出状态：0 所有接收人都已接受；1 失败（原因见标准错误）；2 用法错误，什么也没做。\n";

// Checks the recipients line as the send dialog's line is checked; "" when it is usable.
std::string RecipientsProblem(const std::string& line) {
  const std::vector<std::string> tokens = sending::SplitRecipients(line);
  if (tokens.empty()) return "没有接收人";
  for (const std::string& token : tokens) {
    // A leading "+" is checked against the account's gateway once the account is known.
    const sending::Recipient recipient = sending::ClassifyRecipient(token, true);
    if (recipient.kind == sending::Recipient::Kind::Refused) {
      return sending::RefusalMessage(token, recipient.reason);
    }
  }
  return "";
}

// Numbers written with "+" go only through a gateway that takes them: said before any
// conversion, naming the setting. False after the reason went to stderr.
bool InternationalNumbersAllowed(const std::string& line, const account::Account& account) {
  const std::string refusal = sending::ReadRecipients(line, account.szUsername).refusal;
  if (refusal.empty()) return true;
  PrintError("send", refusal);
  return false;
}

// The fax to attach: the file itself, its conversion or its rendering (made in `folder`); of
// several files, their images rendered as one fax. "" after the reason went to stderr.
std::string PrepareFax(const std::vector<std::string>& files, InputKind kind,
                       const std::string& folder, bool clean) {
  if (files.size() == 1 && kind == InputKind::FaxTiff) return files.front();
  if (files.size() == 1 && kind == InputKind::Document) {
    intake::ConverterLimits limits;
    limits.cancelFd = CancelFd();
    const intake::ConvertResult converted = intake::ConvertDocument(files.front(), folder, limits);
    if (!converted.ok) {
      PrintErrorLines("send", converted.cancelled ? "转换被中止" : converted.error);
      return "";
    }
    return converted.tiffPath;
  }
  const RenderResult rendered = RenderImagesAsFax(files, folder, clean);
  if (!rendered.ok) {
    PrintError("send", rendered.error);
    return "";
  }
  return rendered.tiffPath;
}

// What the files are: one file may be of any kind `send` takes; several files must all be
// images or PDFs (a fax TIFF among them is opened as an image, as render opens it). Other after the
// reason went to stderr.
InputKind KindOfFiles(const std::vector<std::string>& files) {
  InputKind kind = InputKind::Other;
  for (const std::string& file : files) {
    const InputCheck input = ClassifyInput(file);
    if (input.kind == InputKind::Missing || input.kind == InputKind::Unreadable) {
      PrintError("send", file + "：" + input.reason);
      return InputKind::Other;
    }
    if (input.kind == InputKind::Other) {
      PrintError("send", file + "：不是图像、PostScript、PDF 或传真 TIFF");
      return InputKind::Other;
    }
    if (files.size() > 1 && input.kind == InputKind::Document && !files::IsDocumentFile(file)) {
      PrintError("send",
                 file + "：给出几个文件时，每个都必须是图像（JPEG、PNG、BMP 或 TIFF）或 PDF");
      return InputKind::Other;
    }
    kind = files.size() > 1 ? InputKind::Image : input.kind;
  }
  return kind;
}

// The fax of pages scanned, each fitted as the editor shows a page (made in `folder`). "" after
// the reason went to stderr.
std::string ScannedFax(std::vector<scanning::ScannedPage> scanned, const std::string& folder) {
  std::vector<sending::FaxPageInput> pages;
  for (scanning::ScannedPage& page : scanned) {
    files::OutputPage output;
    output.pixels = files::MatOf(page.pixels);
    if (output.pixels.channels() == 1) {
      cv::cvtColor(output.pixels, output.pixels, cv::COLOR_GRAY2BGR);  // as the editor holds it
    }
    output.resolutionX = page.dpiX;
    output.resolutionY = page.dpiY;
    files::FitAsShown(output);
    pages.push_back({std::move(output.pixels), output.resolutionX, output.resolutionY,
                     output.drawnWidth, output.drawnHeight, output.zoomRatio});
  }
  const sending::FaxDocumentResult fax =
      sending::WriteFaxDocument(pages, folder, /*keepPages=*/false);
  if (!fax.ok) {
    PrintError("send", "无法生成传真：" + fax.error);
    return "";
  }
  return fax.tiffPath;
}

// "0" to "10"; nullopt for anything else.
std::optional<int> ParseRetries(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int retries = std::stoi(text);
  if (retries > 10) return std::nullopt;
  return retries;
}

}  // namespace

int RunSend(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = {{"-t", "--to", true},      {"-s", "--subject", true},
                                   {"-m", "--message", true}, {"", "--account", true},
                                   {"", "--scan", false},     {"", "--clean", false},
                                   {"", "--retries", true},   {"", "--cover", false}};
  for (const OptionSpec& spec : ScanOptionSpecs()) specs.push_back(spec);
  const ParsedArgs parsed = ParseArgs(args, specs);
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError("send", parsed.error);
  if (!parsed.Has("--to")) return UsageError("send", "请用 -t 接收人 给出接收人");
  CommandLineSending how;
  how.cover = parsed.Has("--cover");
  if (parsed.Has("--retries")) {
    how.retries = ParseRetries(parsed.Value("--retries"));
    if (!how.retries) return UsageError("send", "--retries 需要 0 到 10 的整数");
  }
  const bool scan = parsed.Has("--scan");
  scanning::ScanRequest scanRequest;
  if (scan) {
    if (!parsed.operands.empty()) return UsageError("send", "--scan 不与文件一起使用");
    std::string error;
    if (!ScanRequestFromArgs(parsed, &scanRequest, &error)) return UsageError("send", error);
  } else {
    if (HasScanOptions(parsed)) return UsageError("send", "扫描仪选项只与 --scan 一起使用");
    if (parsed.operands.empty()) return UsageError("send", "请至少给出一个文件");
  }
  std::string recipients;
  for (const std::string& part : parsed.values.at("--to")) {
    recipients += (recipients.empty() ? "" : ",") + part;
  }
  // Contact names go as their numbers (the per-recipient lines show which).
  std::string bookError;
  const sending::RecipientBook book =
      sending::ReadRecipientBook(sending::DefaultSendLogPath(), bookError);
  if (!bookError.empty()) PrintError("send", "无法读取通讯录：" + bookError);
  if (!book.notice.empty()) PrintError("send", book.notice);
  const sending::ResolvedRecipients resolved =
      sending::ResolveRecipientNames(recipients, book.contacts);
  if (!resolved.error.empty()) return UsageError("send", resolved.error);
  recipients = resolved.line;
  if (const std::string problem = RecipientsProblem(recipients); !problem.empty()) {
    return UsageError("send", problem);
  }

  const InputKind kind = scan ? InputKind::Image : KindOfFiles(parsed.operands);
  if (kind == InputKind::Other) return kExitFailed;

  account::Account account;  // its values are overwritten when it goes
  if (!LookUpAccount("send", parsed.Value("--account"), account)) return kExitFailed;
  if (!InternationalNumbersAllowed(recipients, account)) return kExitFailed;

  TempFolder work;
  if (!work.Ok()) {
    PrintError("send", work.Error());
    return kExitFailed;
  }
  std::string fax;
  if (scan) {
    // Only a whole scan goes out: a jam in the middle sends nothing.
    std::vector<scanning::ScannedPage> scanned;
    if (!ScanFromCommandLine("send", scanRequest, &scanned)) return kExitFailed;
    fax = ScannedFax(std::move(scanned), work.Path());
  } else {
    fax = PrepareFax(parsed.operands, kind, work.Path(), parsed.Has("--clean"));
  }
  if (fax.empty()) return kExitFailed;
  // The cover's text is drawn by Qt, whose fonts need an application object (no window).
  const auto textRendering =
      parsed.Has("--cover") ? sending::StartWindowlessTextRendering() : nullptr;
  // From here a signal ends the process at once (a message may be under way): the send log
  // reads the rows left pending as interrupted.
  DieOnSignal(true);
  const bool sent = SubmitFromCommandLine("send", account, recipients, parsed.Value("--subject"),
                                          parsed.Value("--message"), fax, how);
  DieOnSignal(false);
  return sent ? kExitOk : kExitFailed;
}

}  // namespace cli
