// The edge image of the second sheet search and the straight lines on it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "files/sheet_edge_parts.h"

namespace files::edges {

namespace {

constexpr double kWorkSide = 800;     // most work pixels on the page's longer side
constexpr double kSmoothSigma = 1.2;  // work pixels
constexpr int kClosing = 5;           // work pixels: dark lines up to about 4 wide go
// Canny thresholds on the L2 magnitude of the 3x3 Sobel gradient (8 x the slope in grey levels
// per pixel): a sheet 15 grey levels off a white desk still clears the upper one.
// On a textured desk the upper threshold rises to the magnitude that only the strongest
// kEdgeShare of the pixels reach, so the texture's edges drop out before the sheet's.
constexpr double kEdgeLow = 14;
constexpr double kEdgeHigh = 32;
constexpr double kEdgeShare = 0.08;
constexpr double kBorderBand = 4;  // work pixels: lines along the picture's border are dropped
constexpr int kHoughVotes = 24;
constexpr double kMinSegment = 0.035;  // of the work image's diagonal
constexpr double kMaxGap = 4;          // work pixels
constexpr double kSameAngle = 2.5 * CV_PI / 180;
constexpr double kSameLine = 2.5;  // work pixels between a segment's ends and the line

// The per-pixel gradient of the channel whose gradient is largest there.
void StrongestGradient(const cv::Mat& smooth, cv::Mat& gx, cv::Mat& gy) {
  std::vector<cv::Mat> channels;
  cv::split(smooth, channels);
  channels.resize(std::min<size_t>(channels.size(), 3));
  std::vector<cv::Mat> dx(channels.size()), dy(channels.size());
  for (size_t c = 0; c < channels.size(); ++c) {
    cv::Sobel(channels[c], dx[c], CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(channels[c], dy[c], CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  }
  gx = dx[0].clone();
  gy = dy[0].clone();
  for (size_t c = 1; c < channels.size(); ++c) {
    for (int y = 0; y < gx.rows; ++y) {
      short* bx = gx.ptr<short>(y);
      short* by = gy.ptr<short>(y);
      const short* cx = dx[c].ptr<short>(y);
      const short* cy = dy[c].ptr<short>(y);
      for (int x = 0; x < gx.cols; ++x) {
        const int best = std::abs(bx[x]) + std::abs(by[x]);
        if (std::abs(cx[x]) + std::abs(cy[x]) > best) {
          bx[x] = cx[x];
          by[x] = cy[x];
        }
      }
    }
  }
}

// The L2 gradient magnitude that the strongest `share` of the pixels reach.
double StrongShare(const cv::Mat& gx, const cv::Mat& gy, double share) {
  constexpr int kBins = 512;  // of 4 magnitude units each
  std::vector<int> histogram(kBins, 0);
  for (int y = 0; y < gx.rows; ++y) {
    const short* rx = gx.ptr<short>(y);
    const short* ry = gy.ptr<short>(y);
    for (int x = 0; x < gx.cols; ++x) {
      const int m = static_cast<int>(std::hypot(rx[x], ry[x])) / 4;
      ++histogram[std::min(m, kBins - 1)];
    }
  }
  const double wanted = share * gx.total();
  double above = 0;
  for (int bin = kBins - 1; bin > 0; --bin) {
    above += histogram[bin];
    if (above >= wanted) return bin * 4.0;
  }
  return 0;
}

// Whether the line runs along one of the picture's edges, just inside it: the edge of a dark
// border or a vignette, not a sheet's side.
bool AlongBorder(const Line& line, cv::Size size) {
  const double along = std::sin(3 * CV_PI / 180);
  const cv::Point2f p = line.point, d = line.direction;
  if (std::fabs(d.y) < along) {  // horizontal
    return p.y < kBorderBand || p.y > size.height - 1 - kBorderBand;
  }
  if (std::fabs(d.x) < along) {
    return p.x < kBorderBand || p.x > size.width - 1 - kBorderBand;
  }
  return false;
}

struct Segment {
  cv::Point2f a, b;
  double length;
};

double Distance(const Line& line, cv::Point2f p) {
  const cv::Point2f d = p - line.point;
  return std::fabs(d.x * line.direction.y - d.y * line.direction.x);
}

// The line through the points (least squares), support the given length.
Line FitLine(const std::vector<cv::Point2f>& points, double support) {
  cv::Vec4f fit;
  cv::fitLine(points, fit, cv::DIST_L2, 0, 0.01, 0.01);
  return Line{cv::Point2f(fit[2], fit[3]), cv::Point2f(fit[0], fit[1]), support};
}

}  // namespace

EdgeImage MakeEdgeImage(const cv::Mat& page) {
  EdgeImage image;
  if (page.empty() || page.depth() != CV_8U || page.cols < 16 || page.rows < 16) return image;
  const int longer = std::max(page.cols, page.rows);
  image.factor = std::max(1, static_cast<int>(std::ceil(longer / kWorkSide)));
  const int f = image.factor;
  image.size = cv::Size(page.cols / f, page.rows / f);
  cv::Mat reduced;
  if (f == 1) {
    reduced = page;
  } else {
    // A whole factor over a whole number of blocks: OpenCV averages f x f blocks exactly.
    const cv::Mat blocks = page(cv::Rect(0, 0, image.size.width * f, image.size.height * f));
    cv::resize(blocks, reduced, image.size, 0, 0, cv::INTER_AREA);
  }
  // Closing (the brightest of each neighbourhood, then the darkest of that) takes out what is
  // dark and thin: print on the sheet, grout and seams, whose many long parallel edges would
  // crowd out the sheet's own sides. The sheet's outline, bright and large, stays where it is.
  cv::Mat closed;
  cv::morphologyEx(reduced, closed, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kClosing, kClosing)));
  cv::Mat smooth;
  cv::GaussianBlur(closed, smooth, cv::Size(), kSmoothSigma, kSmoothSigma, cv::BORDER_REPLICATE);
  StrongestGradient(smooth, image.gx, image.gy);
  const double high = std::max(kEdgeHigh, StrongShare(image.gx, image.gy, kEdgeShare));
  cv::Canny(image.gx, image.gy, image.edges, high * kEdgeLow / kEdgeHigh, high, true);
  return image;
}

std::vector<Line> FindLines(const EdgeImage& image, int count) {
  const double diagonal = std::hypot(image.size.width, image.size.height);
  std::vector<cv::Vec4i> found;
  cv::HoughLinesP(image.edges, found, 1, CV_PI / 180, kHoughVotes, kMinSegment * diagonal, kMaxGap);
  std::vector<Segment> segments;
  for (const cv::Vec4i& s : found) {
    const cv::Point2f a(s[0], s[1]), b(s[2], s[3]);
    segments.push_back({a, b, cv::norm(b - a)});
  }
  std::sort(segments.begin(), segments.end(),
            [](const Segment& l, const Segment& r) { return l.length > r.length; });

  // Longest first: each segment joins the first line it lies on, or starts one.
  struct Group {
    Line line;
    std::vector<cv::Point2f> points;
  };
  std::vector<Group> groups;
  for (const Segment& s : segments) {
    const cv::Point2f d = (s.b - s.a) * static_cast<float>(1.0 / s.length);
    Group* home = nullptr;
    for (Group& g : groups) {
      const double cross = std::fabs(d.x * g.line.direction.y - d.y * g.line.direction.x);
      if (cross < std::sin(kSameAngle) && Distance(g.line, s.a) < kSameLine &&
          Distance(g.line, s.b) < kSameLine) {
        home = &g;
        break;
      }
    }
    if (!home) {
      groups.push_back({Line{s.a, d, 0}, {}});
      home = &groups.back();
    }
    home->points.push_back(s.a);
    home->points.push_back(s.b);
    home->line = FitLine(home->points, home->line.support + s.length);
  }
  std::sort(groups.begin(), groups.end(),
            [](const Group& l, const Group& r) { return l.line.support > r.line.support; });
  std::vector<Line> lines;
  for (const Group& g : groups) {
    if (static_cast<int>(lines.size()) == count) break;
    if (!AlongBorder(g.line, image.size)) lines.push_back(g.line);
  }
  return lines;
}

}  // namespace files::edges
