// The fast sheet search against the full fixed-order search on generated photographs of
// sheets: tilted, in perspective, on plain and textured desks, with two candidate shapes and
// with none. Both must return the very same quadrilateral (or none).
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "files/outline_detection.h"
#include "files/outline_search_fast.h"

namespace {

enum class Desk { Plain, Wood, Cloth };

struct Sheet {
  cv::Point2f centre;
  cv::Size2f size;
  float angle = 0;        // degrees
  float perspective = 0;  // how much narrower the far (top) edge is, 0..0.4
  cv::Scalar colour{235, 238, 240};
};

struct Scene {
  std::string name;
  cv::Size size;
  Desk desk;
  std::vector<Sheet> sheets;
  int seed = 1;
};

std::vector<cv::Point> SheetCorners(const Sheet& s) {
  const float hw = s.size.width / 2, hh = s.size.height / 2;
  const float top = hw * (1 - s.perspective);
  const cv::Point2f local[4] = {{-top, -hh}, {top, -hh}, {hw, hh}, {-hw, hh}};
  const double a = s.angle * CV_PI / 180;
  std::vector<cv::Point> corners;
  for (const cv::Point2f& p : local) {
    corners.emplace_back(cvRound(s.centre.x + p.x * std::cos(a) - p.y * std::sin(a)),
                         cvRound(s.centre.y + p.x * std::sin(a) + p.y * std::cos(a)));
  }
  return corners;
}

// A photograph: the desk, the sheets with a little shading, camera blur and sensor noise.
cv::Mat Photograph(const Scene& scene) {
  cv::RNG rng(scene.seed);
  cv::Mat page(scene.size, CV_8UC3);
  switch (scene.desk) {
    case Desk::Plain:
      page.setTo(cv::Scalar(70, 85, 95));
      break;
    case Desk::Wood:
      // Grain across the plane levels 50 to 100, so every level has its own binary image.
      for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
          const double grain = std::sin(x * 0.05 + 3 * std::sin(y * 0.013)) * 40 +
                               std::sin(y * 0.31 + x * 0.002) * 12;
          const int v = cv::saturate_cast<uchar>(85 + grain);
          page.at<cv::Vec3b>(y, x) =
              cv::Vec3b(cv::saturate_cast<uchar>(v * 0.6), cv::saturate_cast<uchar>(v * 0.85), v);
        }
      }
      break;
    case Desk::Cloth: {
      cv::Mat weave(scene.size, CV_8UC3);
      rng.fill(weave, cv::RNG::UNIFORM, cv::Scalar(30, 30, 30), cv::Scalar(140, 130, 120));
      cv::GaussianBlur(weave, page, cv::Size(5, 5), 1.2);
      break;
    }
  }
  for (const Sheet& sheet : scene.sheets) {
    cv::fillConvexPoly(page, SheetCorners(sheet), sheet.colour, cv::LINE_AA);
  }
  cv::GaussianBlur(page, page, cv::Size(3, 3), 0.8);
  cv::Mat noise(scene.size, CV_8UC3);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(4));
  cv::Mat noisy;
  page.convertTo(noisy, CV_16SC3);
  cv::Mat noise16;
  noise.convertTo(noise16, CV_16SC3);
  noisy += noise16 - cv::Scalar::all(0);
  noisy.convertTo(page, CV_8UC3);
  return page;
}

std::vector<Scene> Scenes() {
  const cv::Size size(640, 480);
  const cv::Point2f middle(320, 240);
  std::vector<Scene> scenes;
  int seed = 1;
  for (Desk desk : {Desk::Plain, Desk::Wood, Desk::Cloth}) {
    const std::string d = desk == Desk::Plain ? "plain" : desk == Desk::Wood ? "wood" : "cloth";
    for (float angle : {0.f, 4.f, -12.f, 30.f}) {
      for (float perspective : {0.f, 0.25f}) {
        scenes.push_back({d + "_tilt" + (angle < 0 ? "m" : "") +
                              std::to_string(std::abs(int(angle))) + "_persp" +
                              std::to_string(int(perspective * 100)),
                          size,
                          desk,
                          {{middle, {300, 380}, angle, perspective}},
                          seed++});
      }
    }
    // Two candidates: a small one met first (bright in the blue channel only, searched first)
    // and a larger plain white one.
    scenes.push_back({d + "_two_sheets",
                      size,
                      desk,
                      {{{170, 240}, {200, 260}, 5, 0, cv::Scalar(250, 60, 60)},
                       {{470, 240}, {260, 400}, -8, 0.1f}},
                      seed++});
    scenes.push_back({d + "_two_sheets_same_colour",
                      size,
                      desk,
                      {{{170, 240}, {220, 300}, 10, 0}, {{470, 240}, {240, 360}, -3, 0.2f}},
                      seed++});
    scenes.push_back({d + "_no_sheet", size, desk, {}, seed++});
    scenes.push_back({d + "_small_sheet", size, desk, {{middle, {90, 120}, 15, 0}}, seed++});
    scenes.push_back(
        {d + "_sheet_off_the_edge", size, desk, {{{600, 240}, {300, 380}, 7, 0}}, seed++});
  }
  scenes.push_back(
      {"odd_size", cv::Size(641, 479), Desk::Wood, {{{321, 239}, {320, 400}, 9, 0.15f}}, seed++});
  return scenes;
}

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

class SearchAgreement : public ::testing::TestWithParam<Scene> {};

TEST_P(SearchAgreement, FastSearchReturnsTheFullSearchsQuadrilateral) {
  const cv::Mat page = Photograph(GetParam());
  const std::vector<cv::Point> full = files::FindDocumentQuadFullSearch(page);
  EXPECT_EQ(files::FindDocumentQuad(page), full) << ::testing::PrintToString(full);
  // Coarse random cloth that crosses the plane levels can itself trace a large near-frame
  // quadrilateral; plain and grained desks give none.
  if (GetParam().sheets.empty() && GetParam().desk != Desk::Cloth) {
    EXPECT_TRUE(full.empty()) << ::testing::PrintToString(full);
  }
  if (GetParam().name.find("_tilt") != std::string::npos) {
    EXPECT_EQ(full.size(), 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(Photographs, SearchAgreement, ::testing::ValuesIn(Scenes()),
                         [](const auto& info) { return info.param.name; });

// With two candidates the one met first in the search order wins, though the other is larger:
// the small sheet is bright in the first channel only, so the first channel's search finds it.
TEST(SearchOrder, FirstMetWinsOverLarger) {
  Scene scene{
      "two",
      cv::Size(640, 480),
      Desk::Plain,
      {{{170, 240}, {200, 260}, 0, 0, cv::Scalar(250, 60, 60)}, {{470, 240}, {260, 400}, 0, 0}},
      7};
  const cv::Mat page = Photograph(scene);
  const std::vector<cv::Point> quad = files::FindDocumentQuad(page);
  ASSERT_EQ(quad.size(), 4u);
  const cv::Rect box = cv::boundingRect(quad);
  // The sheet with the few pixels of its smoothed edge above the first plane level.
  EXPECT_NEAR(box.width, 200, 8);
  EXPECT_NEAR(box.height, 260, 8);
  EXPECT_EQ(quad, files::FindDocumentQuadFullSearch(page));
}

}  // namespace

namespace {

// Pictures whose channels repeat each other: a grey photograph in three equal channels, and one
// whose first and last channels are equal. The fast search leaves out a repeated channel's
// passes and must still give the full search's answer.
TEST(SearchAgreementRepeatedChannels, FastSearchSkipsARepeatedChannelWithTheSameAnswer) {
  for (const Scene& scene : Scenes()) {
    if (scene.name.rfind("wood_", 0) != 0 || scene.name.find("persp0") == std::string::npos) {
      continue;
    }
    const cv::Mat colour = Photograph(scene);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::Mat greyColour;
    cv::cvtColor(grey, greyColour, cv::COLOR_GRAY2BGR);
    std::vector<cv::Mat> channels;
    cv::split(colour, channels);
    channels[2] = channels[0].clone();
    cv::Mat firstEqualsLast;
    cv::merge(channels, firstEqualsLast);
    for (const cv::Mat& page : {greyColour, firstEqualsLast}) {
      const std::vector<cv::Point> full = files::FindDocumentQuadFullSearch(page);
      EXPECT_EQ(files::FindDocumentQuad(page), full)
          << scene.name << ": " << ::testing::PrintToString(full);
    }
  }
}

}  // namespace
