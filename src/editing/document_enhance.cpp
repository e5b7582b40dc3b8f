#include "editing/document_enhance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace editing {

namespace {

constexpr int kSmallLongSide = 512;  // pixels of the grid the background is estimated on
constexpr int kCutSteps = 32;        // the paper-to-ink range in steps of `shift`
constexpr int kHalfWay = kCutSteps / 2;
constexpr int kFlatQuarter = 4;  // flat: local range under 1/4 of paper-to-ink
constexpr int kDarkLimit = 160;  // evened levels below this count towards the ink level
constexpr double kInkPercentile = 0.01;

cv::Mat ToGrey(const cv::Mat& src) {
  cv::Mat grey;
  switch (src.channels()) {
    case 1:
      return src;
    case 3:
      cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
      return grey;
    case 4:
      cv::cvtColor(src, grey, cv::COLOR_BGRA2GRAY);
      return grey;
    default:
      return cv::Mat();
  }
}

int OddAtLeast3(double size) { return std::max(3, static_cast<int>(std::lround(size)) | 1); }

// The small grid: the page shrunk by a whole factor so its long side is about kSmallLongSide.
struct SmallGrid {
  int factor = 1;
  cv::Size size;
};

SmallGrid GridFor(const cv::Size& page) {
  SmallGrid grid;
  const int longSide = std::max(page.width, page.height);
  grid.factor = std::max(1, (longSide + kSmallLongSide - 1) / kSmallLongSide);
  grid.size = cv::Size((page.width + grid.factor - 1) / grid.factor,
                       (page.height + grid.factor - 1) / grid.factor);
  return grid;
}

// Per block of factor x factor pixels of `grey`: the mean (the page shrunk by area averaging)
// and the darkest value (the ink that averaging would wash out). In one pass over the page.
// Blocks at the right and bottom edges are partial.
void BlockStatistics(const cv::Mat& grey, const SmallGrid& grid, cv::Mat& mean, cv::Mat& darkest) {
  mean.create(grid.size, CV_8UC1);
  darkest.create(grid.size, CV_8UC1);
  const int f = grid.factor;
  cv::parallel_for_(cv::Range(0, grid.size.height), [&](const cv::Range& rows) {
    std::vector<int> sums(grid.size.width);
    std::vector<int> counts(grid.size.width);
    for (int by = rows.start; by < rows.end; ++by) {
      std::fill(sums.begin(), sums.end(), 0);
      std::fill(counts.begin(), counts.end(), 0);
      uint8_t* low = darkest.ptr<uint8_t>(by);
      std::fill(low, low + grid.size.width, 255);
      const int y1 = std::min(grey.rows, (by + 1) * f);
      for (int y = by * f; y < y1; ++y) {
        const uint8_t* in = grey.ptr<uint8_t>(y);
        for (int bx = 0, x = 0; bx < grid.size.width; ++bx) {
          const int x1 = std::min(grey.cols, x + f);
          int sum = 0;
          uint8_t m = low[bx];
          counts[bx] += x1 - x;
          for (; x < x1; ++x) {
            sum += in[x];
            m = std::min(m, in[x]);
          }
          sums[bx] += sum;
          low[bx] = m;
        }
      }
      uint8_t* average = mean.ptr<uint8_t>(by);
      for (int bx = 0; bx < grid.size.width; ++bx) {
        average[bx] = static_cast<uint8_t>((sums[bx] + counts[bx] / 2) / counts[bx]);
      }
    }
  });
}

// The paper's level on the small grid: the text closed away, then smoothed. At least 1.
cv::Mat EstimateBackground(const cv::Mat& smallGrey) {
  const int shortSide = std::min(smallGrey.cols, smallGrey.rows);
  const int closeSize = OddAtLeast3(shortSide / 20.0);
  cv::Mat background;
  cv::morphologyEx(smallGrey, background, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(closeSize, closeSize)));
  cv::blur(background, background, cv::Size(closeSize, closeSize), cv::Point(-1, -1),
           cv::BORDER_REPLICATE);
  cv::max(background, 1, background);
  return background;
}

// The small-grid background enlarged to the page, one row at a time (bilinear between cell
// centres, 8-bit fixed-point weights), so no page-sized background is ever made. Values are the
// background times 65536 (at least 65536).
class BackgroundRows {
 public:
  BackgroundRows(const cv::Mat& small, const cv::Size& page) : small_(small), page_(page) {
    const double scale = static_cast<double>(small.cols) / page.width;
    const int lastLeft = std::max(0, small.cols - 2);
    left_.resize(page.width);
    weight_.resize(page.width);
    for (int x = 0; x < page.width; ++x) {
      const double sx = std::clamp((x + 0.5) * scale - 0.5, 0.0, small.cols - 1.0);
      left_[x] = std::min(static_cast<int>(sx), lastLeft);
      weight_[x] = small.cols == 1 ? 0 : static_cast<int>(std::lround((sx - left_[x]) * 256));
    }
    rowScale_ = static_cast<double>(small.rows) / page.height;
  }

  // Row y of the enlarged background into `out` (page.width values). `column` is scratch.
  void Row(int y, int* out, std::vector<int>& column) const {
    const double sy = std::clamp((y + 0.5) * rowScale_ - 0.5, 0.0, small_.rows - 1.0);
    const int top = std::min(static_cast<int>(sy), std::max(0, small_.rows - 2));
    const int wy = static_cast<int>(std::lround((sy - top) * 256));
    const uint8_t* a = small_.ptr<uint8_t>(top);
    const uint8_t* b = small_.ptr<uint8_t>(std::min(top + 1, small_.rows - 1));
    column.resize(small_.cols + 1);
    for (int c = 0; c < small_.cols; ++c) column[c] = a[c] * (256 - wy) + b[c] * wy;
    column[small_.cols] = column[small_.cols - 1];
    for (int x = 0; x < page_.width; ++x) {
      const int l = left_[x];
      const int wx = weight_[x];
      out[x] = std::max(65536, column[l] * (256 - wx) + column[l + 1] * wx);
    }
  }

 private:
  const cv::Mat& small_;
  cv::Size page_;
  std::vector<int> left_;
  std::vector<int> weight_;
  double rowScale_ = 1;
};

// The page's ink level on the evened scale (0 ink-black .. 255 paper): a low percentile of the
// evened pixels darker than kDarkLimit, sampled every fourth row. 0 when there is no ink.
int InkLevel(const cv::Mat& grey, const BackgroundRows& background) {
  std::array<int64_t, 256> histogram{};
  std::vector<int> b(grey.cols), column;
  for (int y = 0; y < grey.rows; y += 4) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    background.Row(y, b.data(), column);
    for (int x = 0; x < grey.cols; ++x) {
      // Only the dark part matters: evened = g * 255 / background < kDarkLimit.
      const int64_t scaled = int64_t{g[x]} * 255 * 65536;
      if (scaled < int64_t{kDarkLimit} * b[x]) ++histogram[scaled / b[x]];
    }
  }
  int64_t dark = 0;
  for (int v = 0; v < kDarkLimit; ++v) dark += histogram[v];
  // Fewer dark samples than a line of text: no ink to speak of.
  if (dark < std::max<int64_t>(64, grey.cols / 8)) return 0;
  const int64_t wanted = static_cast<int64_t>(std::ceil(dark * kInkPercentile));
  int64_t seen = 0;
  for (int v = 0; v < kDarkLimit; ++v) {
    seen += histogram[v];
    if (seen >= wanted) return std::min(v, 128);
  }
  return 0;
}

// Black (0) where grey * 255 < cut * background, else 255. `cut` holds per small-grid cell the
// cut on the evened scale (0 = the cell is flat and stays white).
void Decide(const cv::Mat& grey, const BackgroundRows& background, const cv::Mat& cut, int factor,
            cv::Mat& out) {
  cv::parallel_for_(cv::Range(0, grey.rows), [&](const cv::Range& rows) {
    std::vector<int> b(grey.cols), column;
    for (int y = rows.start; y < rows.end; ++y) {
      background.Row(y, b.data(), column);
      const uint8_t* g = grey.ptr<uint8_t>(y);
      const uint8_t* c = cut.ptr<uint8_t>(y / factor);
      uint8_t* o = out.ptr<uint8_t>(y);
      for (int x0 = 0, cell = 0; x0 < grey.cols; x0 += factor, ++cell) {
        const int x1 = std::min(grey.cols, x0 + factor);
        const int level = c[cell];
        if (level == 0) {
          std::fill(o + x0, o + x1, 255);
          continue;
        }
        // grey * 255 < level * background, both sides over 256: fits 32 bits.
        for (int x = x0; x < x1; ++x) {
          o[x] = g[x] * (255 * 256) < level * (b[x] >> 8) ? 0 : 255;
        }
      }
    }
  });
}

// Isolated specks: black pixels with at most one black neighbour in the 5 x 5 square around
// them become white (dust, noise; a full stop has more). `page` holds 0 and 255.
void RemoveSpecks(cv::Mat& page) {
  cv::Mat padded;
  cv::copyMakeBorder(page, padded, 2, 2, 2, 2, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::parallel_for_(cv::Range(0, page.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const uint8_t* around[5];
      for (int i = 0; i < 5; ++i) around[i] = padded.ptr<uint8_t>(y + i) + 2;
      uint8_t* out = page.ptr<uint8_t>(y);
      for (int x = 0; x < page.cols; ++x) {
        if (around[2][x] != 0) continue;
        // Most black pixels belong to strokes: three black in the 3 x 3 square settle it.
        int count = (around[1][x - 1] == 0) + (around[1][x] == 0) + (around[1][x + 1] == 0) +
                    (around[2][x - 1] == 0) + (around[2][x + 1] == 0) + (around[3][x - 1] == 0) +
                    (around[3][x] == 0) + (around[3][x + 1] == 0);
        if (count >= 2) continue;
        for (int dx = -2; dx <= 2; ++dx) {
          count += (around[0][x + dx] == 0) + (around[4][x + dx] == 0);
        }
        count += (around[1][x - 2] == 0) + (around[1][x + 2] == 0) + (around[2][x - 2] == 0) +
                 (around[2][x + 2] == 0) + (around[3][x - 2] == 0) + (around[3][x + 2] == 0);
        if (count <= 1) out[x] = 255;
      }
    }
  });
}

// Dark borders outside the sheet (the desk, the scanner lid): on the small grid, the dense
// components of dark cells that touch the picture's edge and cover over 0.2 % of it. Returns a
// mask of those cells, grown by one cell, or an empty mask when there are none.
cv::Mat BorderCells(const cv::Mat& smallDark) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(smallDark, labels, stats, centroids, 8);
  const int64_t area = static_cast<int64_t>(smallDark.rows) * smallDark.cols;
  cv::Mat mask;
  for (int i = 1; i < count; ++i) {
    const int* s = stats.ptr<int>(i);
    const int left = s[cv::CC_STAT_LEFT], top = s[cv::CC_STAT_TOP];
    const int width = s[cv::CC_STAT_WIDTH], height = s[cv::CC_STAT_HEIGHT];
    const bool touchesEdge =
        left == 0 || top == 0 || left + width == smallDark.cols || top + height == smallDark.rows;
    // Dense: half its box is dark. A ruled table or a line of text running off the edge is
    // sparse and stays.
    if (!touchesEdge || s[cv::CC_STAT_AREA] * 500LL <= area ||
        s[cv::CC_STAT_AREA] * 2LL < static_cast<int64_t>(width) * height) {
      continue;
    }
    if (mask.empty()) mask = cv::Mat::zeros(smallDark.size(), CV_8UC1);
    mask.setTo(255, labels == i);
  }
  if (!mask.empty()) cv::dilate(mask, mask, cv::Mat());
  return mask;
}

}  // namespace

bool IsBlackWhitePage(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U) return false;
  const int channels = image.channels();
  for (int y = 0; y < image.rows; ++y) {
    const uint8_t* p = image.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x, p += channels) {
      if (p[0] != 0 && p[0] != 255) return false;
      for (int c = 1; c < channels; ++c) {
        if (p[c] != p[0]) return false;
      }
    }
  }
  return true;
}

cv::Mat EnhanceDocument(const cv::Mat& src, int shift) {
  if (src.empty() || src.depth() != CV_8U) return cv::Mat();
  const cv::Mat grey = ToGrey(src);
  if (grey.empty()) return cv::Mat();
  if (IsBlackWhitePage(grey)) return grey.clone();

  const SmallGrid grid = GridFor(grey.size());
  cv::Mat smallGrey, darkest;
  BlockStatistics(grey, grid, smallGrey, darkest);
  const cv::Mat smallBackground = EstimateBackground(smallGrey);
  const BackgroundRows background(smallBackground, grey.size());
  const int ink = InkLevel(grey, background);

  // The cut per small cell: half way from ink to paper, moved by `shift`; 0 (white) where the
  // darkest evened pixel around is within a quarter of the paper-to-ink range of the paper.
  const int range = 255 - ink;
  const int cutLevel = std::clamp(ink + range * (kHalfWay + shift) / kCutSteps, 0, 255);
  cv::Mat evenedDarkest;
  cv::divide(darkest, smallBackground, evenedDarkest, 255.0);
  const int contrastSize = OddAtLeast3(std::min(grid.size.width, grid.size.height) / 40.0);
  cv::erode(evenedDarkest, evenedDarkest,
            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(contrastSize, contrastSize)));
  cv::Mat cut(grid.size, CV_8UC1, cv::Scalar(cutLevel));
  cut.setTo(0, evenedDarkest > 255 - range / kFlatQuarter);
  // Cells whose average is dark on the evened scale, for finding borders outside the sheet.
  cv::Mat evenedMean;
  cv::divide(smallGrey, smallBackground, evenedMean, 255.0);
  const cv::Mat border = BorderCells(evenedMean < cutLevel);
  if (!border.empty()) cut.setTo(0, border);

  cv::Mat out(grey.size(), CV_8UC1);
  Decide(grey, background, cut, grid.factor, out);
  RemoveSpecks(out);
  return out;
}

}  // namespace editing
