#pragma once
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Made-up photographs of sheets of paper with known corners, for the sheet searches' tests and
// the benchmark that measures how often they find the sheet.
namespace testdata {

enum class Desk {
  Dark,           // a plain dark desk
  LightWood,      // light wood, faint grain: a white sheet barely stands out
  WhiteVignette,  // a white desk, darker towards the picture's corners
  Wood,           // dark wood with strong grain
  Cloth,          // coarse woven cloth
  Gingham,        // checked table cloth
  Tiles,          // light tiles with dark grout lines
};

struct SheetRecipe {
  std::string name;
  cv::Size size{1600, 1200};
  Desk desk = Desk::Dark;
  bool sheet = true;
  float tilt = 0;             // degrees, clockwise
  float perspective = 0;      // how much narrower the far (top) edge is, 0..0.4
  float fill = 0.7f;          // sheet height as a share of the picture's shorter side
  cv::Point2f shift{0, 0};    // of the sheet's centre from the picture's, as shares of the size
  bool touchesEdges = false;  // each corner on another edge of the picture (no perspective)
  bool dropShadow = false;    // the sheet's own soft shadow on the desk
  bool castShadow = false;    // a soft shadow across part of the picture
  bool unevenLight = false;   // light falling off towards one corner
  bool thumb = false;         // a thumb over the middle of one edge
  bool objects = false;       // a mug, a pen and a dark phone on the desk
  int seed = 1;
};

struct SheetPhoto {
  cv::Mat image;                     // 8-bit BGR
  std::vector<cv::Point2f> corners;  // the sheet's corners in pixel-centre coordinates; empty
                                     // without a sheet
};

SheetPhoto MakeSheetPhoto(const SheetRecipe& recipe);

// The corpus: 36 photographs of a sheet (every desk, tilts up to 45 degrees, perspective,
// shadows, uneven light, sheets touching the picture's edges, thumbs) and 10 without one.
std::vector<SheetRecipe> SheetCorpus();

// Whether `found` has a corner within `tolerance` pixels of every corner of `truth`.
bool CornersMatch(const std::vector<cv::Point2f>& truth, const std::vector<cv::Point2f>& found,
                  double tolerance);

}  // namespace testdata
