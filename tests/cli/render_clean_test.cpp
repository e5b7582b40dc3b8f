// varnel-fax render --clean: a shaded photograph becomes a fax without the black corner the
// plain render gives it, its text still there.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_fixture.h"
#include "support/shaded_page.h"

namespace {

using cli_test::CliRun;

// Share of black pixels in the bottom-right eighth of the fax (the shadowed corner) and in
// the whole fax.
struct FaxInk {
  double corner = 0;
  double page = 0;
};

FaxInk InkOf(const std::string& tiff) {
  const cv::Mat fax = cv::imread(tiff, cv::IMREAD_GRAYSCALE);
  EXPECT_FALSE(fax.empty());
  if (fax.empty()) return {};
  const cv::Rect corner(fax.cols * 3 / 4, fax.rows * 3 / 4, fax.cols / 4, fax.rows / 4);
  return {cv::countNonZero(fax(corner) < 128) / double(corner.area()),
          cv::countNonZero(fax < 128) / double(fax.total())};
}

TEST_F(CliTest, RenderCleanGivesAFaxWithoutABlackCorner) {
  const ShadedPage page = MakeShadedPage(1240, 1754, 0.3);
  const std::string image = Path("shaded.jpg");
  ASSERT_TRUE(cv::imwrite(image, page.photograph, {cv::IMWRITE_JPEG_QUALITY, 85}));

  const CliRun plain = Run({"render", image, "-o", Path("plain.tif")});
  ASSERT_EQ(plain.exitCode, 0) << plain;
  const CliRun clean = Run({"render", "--clean", image, "-o", Path("clean.tif")});
  ASSERT_EQ(clean.exitCode, 0) << clean;
  EXPECT_EQ(clean.out, "");

  const FaxInk before = InkOf(Path("plain.tif"));
  const FaxInk after = InkOf(Path("clean.tif"));
  EXPECT_GT(before.corner, 0.5);  // the fax writer's own threshold: a black corner
  // The text's share of the sheet, and no more: the corner holds text only.
  const double text = cv::countNonZero(page.truth == 0) / double(page.truth.total());
  EXPECT_LT(after.corner, 2 * text);
  EXPECT_GT(after.page, 0.5 * text);
  EXPECT_LT(after.page, 2 * text);
}

TEST_F(CliTest, RenderCleanLeavesABlackAndWhitePageAsItIs) {
  cv::Mat page(1754, 1240, CV_8UC3, cv::Scalar::all(255));
  cv::putText(page, "Clean", {100, 800}, cv::FONT_HERSHEY_SIMPLEX, 8, cv::Scalar::all(0), 20);
  const std::string image = Path("clean.png");
  ASSERT_TRUE(cv::imwrite(image, page));
  ASSERT_EQ(Run({"render", image, "-o", Path("a.tif")}).exitCode, 0);
  ASSERT_EQ(Run({"render", "--clean", image, "-o", Path("b.tif")}).exitCode, 0);
  const cv::Mat a = cv::imread(Path("a.tif"), cv::IMREAD_GRAYSCALE);
  const cv::Mat b = cv::imread(Path("b.tif"), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
}

}  // namespace
