/*
 * Refuses a wrong ending or an unusable page before a writer is called, then hands the pages to
 * the TIFF or PDF writer through WriteByReplacing, which supplies the name to write to. Whichever
 * step fails, its reason ends up in the one message that also names the path.
 */
#include "files/page_save.h"

#include "files/file_extension.h"
#include "files/pdf_document_writer.h"
#include "files/replace_file.h"
#include "files/tiff_document_writer.h"

namespace files {

namespace {

// Why `pages` cannot be saved at all; "" when they can.
std::string CheckPages(const std::vector<PageView>& pages) {
  if (pages.empty()) return "文档没有页面";
  for (size_t index = 0; index < pages.size(); ++index) {
    const PageView& page = pages[index];
    const std::string which = "第" + std::to_string(index + 1) + "页";
    if (page.pixels.Empty() || (page.pixels.channels != 1 && page.pixels.channels != 3)) {
      return which + "不是8位灰度或彩色图像";
    }
    // Above zero because the PDF writer's Points divides by the dpi; 65535 is the most a 16-bit
    // field holds, such as the density in a JFIF header.
    if (page.dpiX <= 0 || page.dpiY <= 0 || page.dpiX > 65535 || page.dpiY > 65535) {
      return which + "的分辨率无效";
    }
  }
  return "";
}

}  // namespace

bool SavePages(const std::vector<PageView>& pages, const std::string& path, std::string* error) {
  const std::string extension = LowerExtension(path);
  const bool tiff = extension == ".tif" || extension == ".tiff";
  std::string why;
  if (!tiff && extension != ".pdf") {
    why = "只能保存为TIFF（.tif、.tiff）或PDF（.pdf）文件";
  } else {
    why = CheckPages(pages);
  }
  if (why.empty()) {
    auto write = [&](const std::string& temporary, std::string* failure) {
      return tiff ? WriteTiffPages(pages, temporary, failure)
                  : WritePdfPages(pages, temporary, failure);
    };
    if (WriteByReplacing(path, write, &why)) return true;
  }
  *error = "保存文档失败：" + path + "\n" + why;
  return false;
}

}  // namespace files
