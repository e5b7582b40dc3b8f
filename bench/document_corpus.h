#pragma once
// Photographed pages with known truth, for measuring black-and-white cleaning.
//
// Each page is drawn clean at 200 dpi on A4 (1654 x 2339, ink 0 on paper 255): Latin and
// Chinese text of several sizes in the fonts the build installs, a ruled table, a signature
// over a line and a grey stamp. It is blurred as a camera lens would (Gaussian, sigma 0.7 to
// 1.1 px); the truth is that blurred page cut at 128 (what a perfect cleaner could give from
// the photograph). The "photograph" is the blurred page times a smooth illumination field whose
// darkest corner is 25 % to 60 % of the brightest, times a paper tint (colour pages) at 94 % of
// full scale, plus Gaussian sensor noise (sigma 3), saved as JPEG at quality 85 and decoded
// again. Every third page is grey (one channel). The same seed gives the same pages.
// Needs a QGuiApplication (fonts).
#include <opencv2/core.hpp>
#include <string>
#include <vector>

struct CorpusPage {
  std::string name;
  cv::Mat photograph;         // 8-bit BGR or grey, the input of a cleaner
  cv::Mat truth;              // 8-bit, 0 where the page is black, 255 elsewhere
  double darkestLight = 1.0;  // the illumination field's darkest corner, relative
};

// `count` pages (at least 12 for the benchmark's table).
std::vector<CorpusPage> MakeDocumentCorpus(int count);

// Black-pixel scores of `result` (0 black, anything else white) against `truth`.
struct CorpusScore {
  double fMeasure = 0;      // percent
  double wronglyBlack = 0;  // percent of the page: black in result, white in truth
};
CorpusScore ScorePage(const cv::Mat& result, const cv::Mat& truth);
