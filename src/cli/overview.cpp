/*
 * Keeps the command list as one constant string and writes it with a single C stdio call, with one
 * flag choosing both the stream and the exit status so the two always agree.
 */
#include "cli/overview.h"

#include <cstdio>
#include <cstring>

#include "cli/cli_args.h"

namespace cli {
namespace {

constexpr const char* kOverview =
    "用法：varnel-fax 命令 [选项] [参数]\n"
    "用传真工作站自己的传真生成、转换程序和账号准备并发送传真，不开窗口。\n"
    "\n"
    "命令：\n"
    "  render 图像 -o 输出.tif      生成编辑器为这张图像发送的传真\n"
    "  convert 文档 -o 输出.tiff    把 PostScript 或 PDF 文档像打印任务一样转换成传真\n"
    "  send -t 接收人 文件          发送文件（图像、PostScript、PDF 或传真 TIFF）\n"
    "  send --scan -t 接收人        从扫描仪扫描页面并发送\n"
    "  scan -o 输出.tif|输出.pdf    从扫描仪扫描页面，写成多页 TIFF 或 PDF\n"
    "  notify 文档                  告诉正在运行的编辑器有打印任务\n"
    "  log                          发送记录，最新的在前\n"
    "  resend 编号...               再次发送记录中的传真\n"
    "  contacts list|add|import     通讯录：列出、添加联系人，从 vCard 或 CSV 文件导入\n"
    "\n"
    "“varnel-fax 命令 --help”说明各命令。\n"
    "结果写到标准输出，原因写到标准错误，各占一行。\n"
    "退出状态：0 成功；1 失败（原因见标准错误）；2 用法错误，什么也没做。\n";

}  // namespace

// The whole name has to match, case included, so "-help" or "--help=log" is not a request for
// help. `name` must not be null, because strcmp reads it at once.
bool IsHelpName(const char* name) {
  return std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
         std::strcmp(name, "help") == 0;
}

int PrintOverview(bool asked) {
  std::fputs(kOverview, asked ? stdout : stderr);
  return asked ? kExitOk : kExitUsage;
}

}  // namespace cli
