// The second sheet search (FindSheetByEdges) beside the contour search (FindDocumentQuad) on
// the made-up corpus of sheets with known corners: the share of sheets found with every corner
// within 1 % of the picture's diagonal, sheets proposed on the photographs without one, and
// what "识别并调整" gets (the contour search, the edge search where it finds nothing). Then the
// edge search's time on a 12-megapixel photograph.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "files/outline_search_fast.h"
#include "files/sheet_edge_search.h"
#include "sheet_photos.h"

namespace {

std::vector<cv::Point2f> Floats(const std::vector<cv::Point>& points) {
  return std::vector<cv::Point2f>(points.begin(), points.end());
}

struct Tally {
  int sheets = 0, noSheets = 0;
  int edgeFound = 0, edgeFalse = 0;
  int contourFound = 0, contourFalse = 0;
  int adjustFound = 0, adjustFalse = 0;
};

void BM_Corpus(benchmark::State& state) {
  const bool verbose = state.range(0) != 0;
  Tally t;
  for (auto _ : state) {
    t = Tally{};
    for (const testdata::SheetRecipe& recipe : testdata::SheetCorpus()) {
      const testdata::SheetPhoto photo = testdata::MakeSheetPhoto(recipe);
      const double tolerance = 0.01 * std::hypot(photo.image.cols, photo.image.rows);
      const std::vector<cv::Point2f> edge = files::FindSheetByEdges(photo.image);
      const std::vector<cv::Point2f> contour = Floats(files::FindDocumentQuad(photo.image));
      const std::vector<cv::Point2f>& adjust = contour.size() == 4 ? contour : edge;
      if (recipe.sheet) {
        ++t.sheets;
        const bool e = testdata::CornersMatch(photo.corners, edge, tolerance);
        const bool c = testdata::CornersMatch(photo.corners, contour, tolerance);
        t.edgeFound += e;
        t.contourFound += c;
        t.adjustFound += testdata::CornersMatch(photo.corners, adjust, tolerance);
        if (verbose && !e) std::printf("edge search misses %s\n", recipe.name.c_str());
      } else {
        ++t.noSheets;
        t.edgeFalse += !edge.empty();
        t.contourFalse += !contour.empty();
        t.adjustFalse += !adjust.empty();
        if (verbose && !edge.empty())
          std::printf("edge search proposes on %s\n", recipe.name.c_str());
      }
    }
  }
  auto share = [](int n, int of) { return of ? 100.0 * n / of : 0.0; };
  state.counters["sheets"] = t.sheets;
  state.counters["edge_found_pct"] = share(t.edgeFound, t.sheets);
  state.counters["contour_found_pct"] = share(t.contourFound, t.sheets);
  state.counters["adjust_found_pct"] = share(t.adjustFound, t.sheets);
  state.counters["no_sheet"] = t.noSheets;
  state.counters["edge_false"] = t.edgeFalse;
  state.counters["contour_false"] = t.contourFalse;
  state.counters["adjust_false"] = t.adjustFalse;
}

// A 12-megapixel phone photograph: a white sheet on a light desk, and the same desk bare.
const testdata::SheetPhoto& LargePhoto(bool sheet) {
  auto make = [](bool withSheet) {
    testdata::SheetRecipe r;
    r.size = cv::Size(4000, 3000);
    r.desk = testdata::Desk::LightWood;
    r.sheet = withSheet;
    r.tilt = 9;
    r.perspective = 0.1f;
    r.dropShadow = true;
    r.unevenLight = true;
    return testdata::MakeSheetPhoto(r);
  };
  static const testdata::SheetPhoto with = make(true);
  static const testdata::SheetPhoto without = make(false);
  return sheet ? with : without;
}

void BM_EdgeSearch12MP(benchmark::State& state) {
  const testdata::SheetPhoto& photo = LargePhoto(state.range(0) != 0);
  std::vector<cv::Point2f> corners;
  for (auto _ : state) {
    corners = files::FindSheetByEdges(photo.image);
    benchmark::DoNotOptimize(corners.data());
  }
  const double tolerance = 0.01 * std::hypot(photo.image.cols, photo.image.rows);
  const bool right = photo.corners.empty()
                         ? corners.empty()
                         : testdata::CornersMatch(photo.corners, corners, tolerance);
  if (!right) state.SkipWithError("the search's answer is wrong for this photograph");
  state.SetLabel(photo.corners.empty() ? "no sheet" : "sheet");
}

}  // namespace

// Arg 1 prints the names of the photographs the edge search gets wrong.
BENCHMARK(BM_Corpus)->Name("SheetCorpus")->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EdgeSearch12MP)
    ->Name("EdgeSearch12MP")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

BENCHMARK_MAIN();
