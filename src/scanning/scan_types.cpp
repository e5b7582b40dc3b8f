/*
 * Turns scan values into text for the user and command-line names back into values. Labels and
 * outcome messages are put together from the fields of their structs, while sources and modes go
 * through two constant tables that naming and parsing share. No state is kept, so the calls need
 * no order.
 */
#include "scanning/scan_types.h"

namespace scanning {

std::string ScannerInfo::Label() const {
  std::string label = vendor;
  // The blank goes in only after a vendor: an empty vendor with model "X1" and name "test:0" gives
  // "X1 (test:0)".
  if (!model.empty()) label += (label.empty() ? "" : " ") + model;
  if (label.empty()) return name;
  return label + " (" + name + ")";
}

std::string OutcomeText(const ScanOutcome& outcome) {
  // Empty without a detail, so the cases below can append it unconditionally.
  const std::string detail = outcome.detail.empty() ? "" : "（" + outcome.detail + "）";
  switch (outcome.status) {
    case ScanStatus::Done:
      return "";
    case ScanStatus::NoLibrary:
      return "无法载入扫描程序库 libsane，请安装 SANE";
    case ScanStatus::NoScanner:
      return "没有找到扫描仪";
    case ScanStatus::NotFound:
      return "找不到扫描仪，它可能已断开或关闭" + detail;
    case ScanStatus::Lost:
      return "与扫描仪的连接中断，它可能已断开或关闭" + detail;
    case ScanStatus::Busy:
      return "扫描仪正忙，请稍后再试" + detail;
    case ScanStatus::Jammed:
      return "扫描仪卡纸，请取出卡住的纸";
    case ScanStatus::FeederEmpty:
      return "进纸器中没有纸";
    case ScanStatus::CoverOpen:
      return "扫描仪的盖子开着";
    case ScanStatus::Unsupported:
      // The detail completes this sentence, so it goes in without the brackets.
      return "扫描仪不支持" + outcome.detail;
    case ScanStatus::Cancelled:
      return "扫描已取消";
    case ScanStatus::TimedOut:
      return "扫描仪没有响应，扫描已停止";
    case ScanStatus::Failed:
      return "扫描失败" + detail;
  }
  return "扫描失败";
}

namespace {

struct Names {
  const char* name;
  const char* label;
};
// An entry's position is its enum value ("adf" at 1 is Source::Feeder), so enum and table must
// change together.
constexpr Names kSources[] = {{"flatbed", "平板"}, {"adf", "进纸器"}, {"duplex", "双面进纸器"}};
constexpr Names kModes[] = {{"color", "彩色"}, {"gray", "灰度"}, {"lineart", "黑白"}};

// Matches exactly, case included; `value` stays untouched when nothing matches.
template <typename Enum, size_t N>
bool Parse(const Names (&names)[N], const std::string& text, Enum* value) {
  for (size_t i = 0; i < N; ++i) {
    if (text == names[i].name) {
      *value = static_cast<Enum>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

const char* SourceName(Source source) { return kSources[static_cast<int>(source)].name; }
const char* ModeName(Mode mode) { return kModes[static_cast<int>(mode)].name; }
const char* SourceLabel(Source source) { return kSources[static_cast<int>(source)].label; }
const char* ModeLabel(Mode mode) { return kModes[static_cast<int>(mode)].label; }
bool ParseSource(const std::string& name, Source* source) { return Parse(kSources, name, source); }
bool ParseMode(const std::string& name, Mode* mode) { return Parse(kModes, name, mode); }

}  // namespace scanning
