// A fax document with a cover page before it: the document's pages packed to bits once, the
// cover drawn per recipient (or once), each fax written whole with the fax writer's encoder.
#include "sending/cover_faxes.h"

#include <stdlib.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "platform/settings.h"
#include "sending/fax_tiff_writer_stages.h"
#include "sending/tiff_pages.h"

namespace sending {
namespace {

namespace fs = std::filesystem;

// One page as WriteG4TiffPages takes it: rows of width / 8 + 1 bytes, a set bit white.
struct PackedPage {
  std::vector<uint8_t> rows;
  int width = 0;
  int height = 0;
  float xDpi = 204.0f;
  float yDpi = 197.0f;
};

// A grey value of 127 counts as black and 128 as white. Any format other than Grayscale8 is read
// as four-byte QRgb pixels, so the image has to be Grayscale8 or a 32-bit format.
bool IsWhite(const QImage& image, const uchar* row, int x) {
  if (image.format() == QImage::Format_Grayscale8) return row[x] > 127;
  return qGray(reinterpret_cast<const QRgb*>(row)[x]) > 127;
}

PackedPage PackImage(const QImage& image) {
  PackedPage page;
  page.width = image.width();
  page.height = image.height();
  // Width 1686 gives 211 bytes and width 1728 gives 217, so a width divisible by 8 ends each row
  // with a spare byte.
  const size_t rowBytes = static_cast<size_t>(page.width) / 8 + 1;
  // Rows start all black and the loop only sets white bits, so the padding bits after the last
  // pixel stay 0.
  page.rows.assign(rowBytes * page.height, 0);
  for (int y = 0; y < page.height; ++y) {
    const uchar* in = image.constScanLine(y);
    uint8_t* out = page.rows.data() + rowBytes * y;
    for (int x = 0; x < page.width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (IsWhite(image, in, x)) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return page;
}

PackedPage PackMat(const cv::Mat& grey) {
  // The QImage borrows the Mat's pixels without copying, which suffices because PackImage finishes
  // with them before returning. The Mat must be one-channel 8-bit; its step is passed since rows
  // may be padded.
  const QImage view(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step),
                    QImage::Format_Grayscale8);
  return PackImage(view);
}

// The document's pages, each packed as it is; false with the reason.
bool ReadDocument(const std::string& path, std::vector<PackedPage>& pages, std::string& error) {
  const int count = TiffPageCount(path);
  if (count <= 0) {
    error = "传真文件无法读取：" + path;
    return false;
  }
  for (int i = 0; i < count; ++i) {
    TiffPage page;
    if (!ReadTiffPage(path, i, page, error)) {
      error = "第 " + std::to_string(i + 1) + " 页：" + error;
      return false;
    }
    PackedPage packed = PackImage(page.image);
    // Both resolutions are taken or neither, so a page with one missing keeps the 204 x 197
    // default. This also keeps xDpi above zero for the division in DrawCover.
    if (page.xDpi > 0 && page.yDpi > 0) {
      packed.xDpi = static_cast<float>(page.xDpi);
      packed.yDpi = static_cast<float>(page.yDpi);
    }
    pages.push_back(std::move(packed));
  }
  return true;
}

// The cover at the first page's size and resolution. Drawn on square pixels and squeezed to
// the page's when they differ much (a standard-resolution fax has half the rows per inch), so
// letters keep their shape.
cv::Mat DrawCover(CoverPage cover, const PackedPage& first, std::string& note) {
  cover.width = first.width;
  cover.height = first.height;
  // At the default resolution this is 197 / 204 = 0.97, near enough to 1 to draw directly. A page
  // of 1126 rows at 204 x 98 gives 0.48, so the cover is drawn 2344 rows high and then squeezed
  // back to 1126.
  const double squeeze = first.yDpi / first.xDpi;
  if (std::abs(squeeze - 1.0) < 0.05) return RenderCoverPage(cover, &note);
  cover.height = static_cast<int>(std::lround(first.height / squeeze));
  cv::Mat square = RenderCoverPage(cover, &note);
  // cv::resize throws on an empty image, so a failed drawing goes back first, with its reason in
  // `note`.
  if (square.empty()) return square;
  cv::Mat page;
  cv::resize(square, page, cv::Size(first.width, first.height), 0, 0, cv::INTER_AREA);
  // Averaging rows leaves greys between black and white; this makes the page two-valued again, at
  // the same cut as IsWhite.
  cv::threshold(page, page, 127, 255, cv::THRESH_BINARY);
  return page;
}

std::string Joined(const std::vector<CoverRecipient>& recipients) {
  std::string all;
  for (const CoverRecipient& recipient : recipients) {
    all += (all.empty() ? "" : "、") + recipient.address;
  }
  return all;
}

}  // namespace

CoverPage CoverFromSettings(const std::string& username, const std::string& subject,
                            const std::string& message) {
  const platform::CoverSettings& settings = platform::GetSettings().cover;
  CoverPage cover;
  cover.sender = settings.name.empty() ? username : settings.name;
  cover.company = settings.company;
  cover.phone = settings.phone;
  cover.fax = settings.fax;
  cover.logoPath = settings.logo;
  cover.date = CoverDateToday();
  cover.subject = subject;
  cover.message = message;
  return cover;
}

CoverFaxes::~CoverFaxes() {
  if (folder_.empty()) return;
  // The error_code overload keeps a failed deletion from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// Meant to be called once per object: forRecipient_ is appended to, and folder_ remembers a single
// folder for the destructor to delete.
bool CoverFaxes::Make(const std::string& attachment, const std::vector<CoverRecipient>& recipients,
                      const CoverPage& common) {
  std::vector<PackedPage> pages;
  if (recipients.empty()) {
    error_ = "没有接收人";
    return false;
  }
  if (!ReadDocument(attachment, pages, error_)) return false;
  // The cover counts too, so a document may have at most 65534 pages.
  if (pages.size() + 1 > UINT16_MAX) {
    error_ = "传真页数太多";
    return false;
  }
  std::error_code failed;
  std::string pattern = (fs::temp_directory_path(failed) / "varnel-cover-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself with the name of the folder it creates. folder_
  // is set only after that succeeds, so the destructor never removes a folder that was not made
  // here.
  if (failed || !mkdtemp(pattern.data())) {
    error_ = "无法创建临时文件夹";
    return false;
  }
  folder_ = pattern;

  // One cover for all when the names agree (addresses alone, or one contact's numbers).
  bool sameName = true;
  for (const CoverRecipient& recipient : recipients) {
    sameName = sameName && recipient.name == recipients.front().name;
  }
  std::vector<std::vector<CoverRecipient>> groups;
  if (sameName) {
    groups.push_back(recipients);
  } else {
    // Names A, B, A make three groups, not two; keeping the list's order lets forRecipient_ line
    // up with the recipients.
    for (const CoverRecipient& recipient : recipients) groups.push_back({recipient});
  }
  const std::string fileName = fs::path(attachment).filename().string();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (size_t g = 0; g < groups.size(); ++g) {
    CoverPage cover = common;
    cover.recipientName = groups[g].front().name;
    cover.recipientNumber = Joined(groups[g]);
    cover.pageCount = static_cast<int>(pages.size()) + 1;
    std::string note;
    const cv::Mat drawn = DrawCover(cover, pages.front(), note);
    // An empty drawing makes `note` the error; with a page drawn, it is only a remark and the work
    // goes on.
    if (drawn.empty()) {
      error_ = note;
      return false;
    }
    if (!note.empty()) note_ = note;  // the same for every cover
    PackedPage packed = PackMat(drawn);
    packed.xDpi = pages.front().xDpi;
    packed.yDpi = pages.front().yDpi;
    // These entries point into `packed` and `pages`, so both must stay alive and unchanged until
    // WriteG4TiffPages returns. The document's pages are reused for each group without packing
    // them again.
    std::vector<G4Page> fax = {
        {packed.rows.data(), packed.width, packed.height, {}, packed.xDpi, packed.yDpi}};
    for (PackedPage& page : pages) {
      fax.push_back({page.rows.data(), page.width, page.height, {}, page.xDpi, page.yDpi});
    }
    // All the faxes share one file name, so each group gets its own numbered subfolder, starting
    // at 1.
    const fs::path sub = fs::path(folder_) / std::to_string(g + 1);
    fs::create_directory(sub, failed);
    const std::string path = (sub / fileName).string();
    if (failed) {
      error_ = "无法创建临时文件夹";
      return false;
    }
    if (const std::string written = WriteG4TiffPages(path, fax, local); !written.empty()) {
      error_ = written;
      return false;
    }
    // One path per recipient, so For(index) works with shared faxes: three recipients of one name
    // get the same path three times while made_ is 1.
    for (size_t i = 0; i < groups[g].size(); ++i) forRecipient_.push_back(path);
  }
  made_ = groups.size();
  return true;
}

std::unique_ptr<CoverFaxSet> MakeCoverFaxes(const std::string& attachment,
                                            const std::vector<CoverRecipient>& recipients,
                                            const std::string& username, const std::string& subject,
                                            const std::string& message, std::string& error) {
  auto covers = std::make_unique<CoverFaxes>();
  // On failure `covers` is destroyed on return, taking any faxes already written with it, so the
  // reason is copied out first. On success the files last only as long as the returned set.
  if (!covers->Make(attachment, recipients, CoverFromSettings(username, subject, message))) {
    error = covers->Error();
    return nullptr;
  }
  return covers;
}

}  // namespace sending
