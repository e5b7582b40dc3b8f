#include "files/pdf_pages.h"

#include <poppler-qt6.h>

#include <QImage>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>

#include "files/image_header.h"
#include "platform/file_error_text.h"
#include "platform/settings.h"

namespace files {

namespace {

constexpr const char* kOpenFailed = "打开PDF文件失败：";

// Poppler reports a damaged file through its result; its own messages would only go to stderr.
void DropPopplerMessage(const QString&, const QVariant&) {}

// Why `path` cannot be read at all, before Poppler is asked: Poppler says only "no document".
std::string CannotRead(const std::string& path) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) {
    return code ? platform::FileErrorText(code.value())
                : (std::filesystem::exists(path, code) ? "不是普通文件"
                                                       : platform::FileErrorText(ENOENT));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return platform::FileErrorText(errno ? errno : EACCES);
  return "";
}

// A copy of a rendered page as a BGR Mat (Poppler paints on white paper, so no alpha is left).
cv::Mat ToBgr(const QImage& rendered) {
  const QImage bgr = rendered.convertToFormat(QImage::Format_BGR888);
  const cv::Mat view(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                     static_cast<size_t>(bgr.bytesPerLine()));
  return view.clone();
}

DocumentRead Failure(const std::string& why) {
  DocumentRead result;
  result.error = kOpenFailed + why;
  return result;
}

}  // namespace

int PdfRenderDpi() { return platform::GetSettings().pdfDpi; }

DocumentRead ReadPdfPages(const std::string& path, int dpi, const PageProgress& progress) {
  if (dpi < 72 || dpi > 1200) return Failure("分辨率 " + std::to_string(dpi) + " dpi 不可用");
  if (const std::string why = CannotRead(path); !why.empty()) return Failure(why);
  static std::once_flag quiet;  // Poppler's message handler is one for the whole process
  std::call_once(quiet, [] { Poppler::setDebugErrorFunction(DropPopplerMessage, QVariant()); });
  const std::unique_ptr<Poppler::Document> document =
      Poppler::Document::load(QString::fromStdString(path));
  if (!document) return Failure("文件已损坏，或不是PDF文件");
  if (document->isLocked()) return Failure("文件受密码保护");
  const int count = document->numPages();
  if (count <= 0) return Failure("文件中没有页面");
  document->setRenderHint(Poppler::Document::Antialiasing, true);
  document->setRenderHint(Poppler::Document::TextAntialiasing, true);

  DocumentRead result;
  for (int index = 0; index < count; ++index) {
    const std::string which = "第" + std::to_string(index + 1) + "页";
    const std::unique_ptr<Poppler::Page> page = document->page(index);
    if (!page) return Failure(which + "已损坏");
    // The size at this resolution, checked before rendering: a page may declare any size.
    const QSizeF points = page->pageSizeF();
    const double width = points.width() * dpi / 72.0, height = points.height() * dpi / 72.0;
    if (!(width >= 0.5 && height >= 0.5)) return Failure(which + "尺寸无效");
    if (width >= kMaxImageSide || height >= kMaxImageSide) {
      return Failure(which + "在 " + std::to_string(dpi) + " dpi 下过大");
    }
    const QImage rendered = page->renderToImage(dpi, dpi);
    if (rendered.isNull()) return Failure(which + "无法显示");
    result.pages.push_back(DocumentPage{ToBgr(rendered), dpi, dpi});
    if (progress && !progress(index + 1, count)) {
      result.pages.clear();
      result.cancelled = true;
      return result;
    }
  }
  return result;
}

DocumentRead ReadPdfPages(const std::string& path, const PageProgress& progress) {
  return ReadPdfPages(path, PdfRenderDpi(), progress);
}

}  // namespace files
