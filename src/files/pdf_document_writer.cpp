/*
 * Builds a PDF in one pass over the pages: each page's pixels are encoded, then its page object,
 * drawing commands and image go to the file through PdfWriter before the next page is encoded. The
 * page tree and catalogue come last, when the list of page numbers is complete. Any failure ends
 * the writing with a reason in `error`.
 */
#include "files/pdf_document_writer.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "files/jpeg_encode.h"
#include "files/pdf_writer.h"
#include "files/tiff_writing.h"
#include "platform/file_error_text.h"

namespace files {

namespace {

// Closes the file on the early returns; the normal end closes it by hand to see the result.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A length in points with two decimals, written without the C library so the process locale
// cannot turn the point into a comma.
std::string Points(int pixels, int dpi) {
  // Hundredths of a point, 7200 to the inch, with dpi / 2 added to round to the nearest: 1654
  // pixels at 200 dpi give 11908900 / 200 = 59544, written "595.44". The product needs 64 bits, as
  // an int would overflow from 298262 pixels.
  const long long hundredths = (static_cast<long long>(pixels) * 7200 + dpi / 2) / dpi;
  const long long fraction = hundredths % 100;
  // Without the added zero a fraction of 5 would read ".5" instead of ".05".
  return std::to_string(hundredths / 100) + "." + (fraction < 10 ? "0" : "") +
         std::to_string(fraction);
}

// The image XObject of one page: its dictionary entries and data.
bool EncodePageImage(const PageView& page, std::string* dictionary, std::vector<uint8_t>* data) {
  const platform::PixelView& image = page.pixels;
  const std::string size =
      "/Width " + std::to_string(image.cols) + " /Height " + std::to_string(image.rows);
  // Group 4 data that came with the page is used as it is, which saves scanning and encoding the
  // pixels again.
  if (!page.group4.empty() || IsBlackWhitePixels(image)) {
    *data = page.group4.empty() ? EncodeGroup4(image)
                                : std::vector<uint8_t>(page.group4.begin(), page.group4.end());
    *dictionary = "/Type /XObject /Subtype /Image " + size +
                  " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode"
                  " /DecodeParms << /K -1 /Columns " +
                  std::to_string(image.cols) + " /Rows " + std::to_string(image.rows) + " >>";
  } else {
    *data = EncodeJpeg(image, kDocumentJpegQuality, page.dpiX, page.dpiY);
    *dictionary = "/Type /XObject /Subtype /Image " + size + " /ColorSpace " +
                  (image.channels == 1 ? "/DeviceGray" : "/DeviceRGB") +
                  " /BitsPerComponent 8 /Filter /DCTDecode";
  }
  // Empty data from either encoder counts as failure.
  return !data->empty();
}

}  // namespace

bool WritePdfPages(const std::vector<PageView>& pages, const std::string& path,
                   std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = platform::FileErrorText(errno);
    return false;
  }
  PdfWriter pdf(file.get());
  // The catalogue becomes object 1 and the tree 2; the first page then takes 3, 4 and 5, the
  // second 6, 7 and 8. The tree's number must be known early because each page names it as its
  // parent.
  const int catalogue = pdf.Reserve();
  const int tree = pdf.Reserve();
  std::string kids;
  for (size_t index = 0; index < pages.size(); ++index) {
    const PageView& page = pages[index];
    std::string imageDictionary;
    std::vector<uint8_t> imageData;
    if (!EncodePageImage(page, &imageDictionary, &imageData)) {
      *error = "第" + std::to_string(index + 1) + "页无法编码";
      return false;
    }
    const int pageObject = pdf.Reserve();
    const int contents = pdf.Reserve();
    const int image = pdf.Reserve();
    const std::string width = Points(page.pixels.cols, page.dpiX);
    const std::string height = Points(page.pixels.rows, page.dpiY);
    pdf.WriteObject(pageObject, "<< /Type /Page /Parent " + std::to_string(tree) +
                                    " 0 R /MediaBox [0 0 " + width + " " + height +
                                    "] /Resources << /XObject << /Im0 " + std::to_string(image) +
                                    " 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>");
    // An image is painted into a unit square, so the matrix stretches it to the page's width and
    // height in points.
    const std::string drawing = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q";
    pdf.WriteStream(contents, "", std::vector<uint8_t>(drawing.begin(), drawing.end()));
    pdf.WriteStream(image, imageDictionary, imageData);
    kids += (kids.empty() ? "" : " ") + std::to_string(pageObject) + " 0 R";
  }
  pdf.WriteObject(
      tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  pdf.WriteObject(catalogue, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  const bool finished = pdf.Finish(catalogue);
  // Released first so that the unique_ptr does not close it a second time. Closing comes before
  // the test below, so the file is closed even when Finish failed.
  const bool closed = std::fclose(file.release()) == 0;
  if (!finished || !closed) {
    *error = "写入文件出错（磁盘已满或没有写入权限）";
    return false;
  }
  return true;
}

}  // namespace files
