// Painting a 12-megapixel page fitted into the view: the first paint after the page changed
// (scales the page) against a repaint while nothing but the tracker or the scroll moved
// (blits the kept scaled copy).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <opencv2/core.hpp>

#include "view/adv_tracker.h"
#include "view/canvas_mouse.h"
#include "view/view.h"

namespace {

// A 4000 x 3000 colour page fitted to 793 x 595 under the rulers of a 1000-wide client.
struct FittedPage {
  FittedPage() : canvas(1000, 800, QImage::Format_RGB32) {
    cv::Mat pixels(3000, 4000, CV_8UC3);
    cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
    state.PageImage.CopyFrom(pixels, view::kKeepColour);
    state.PageImage.CurrentView = state.PageImage.BaseView = view::ViewRect{103, 55, 896, 650};
    state.PagePlacement = view::PagePlacementRect{103, 55, 793, 595};
    canvas.fill(Qt::white);
  }
  void Paint() {
    QPainter painter(&canvas);
    PaintCanvas(painter, state);
  }
  view::AppState state;
  QImage canvas;
};

void BM_FirstPaint(benchmark::State& bench) {
  FittedPage page;
  for (auto _ : bench) {
    page.state.PageImage.MarkChanged();  // a new picture: the scaled copy is stale
    page.Paint();
    benchmark::DoNotOptimize(page.canvas.constBits());
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& bench) {
  FittedPage page;
  page.Paint();
  for (auto _ : bench) {
    page.Paint();
    benchmark::DoNotOptimize(page.canvas.constBits());
  }
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

void BM_RepaintWhileDraggingATracker(benchmark::State& bench) {
  FittedPage page;
  CreateTracker(page.state, 200, 150, 300, 200);
  page.Paint();
  int step = 0;
  for (auto _ : bench) {
    // The tracker moves a pixel per repaint, as under the mouse.
    const int dx = (step++ % 40) < 20 ? 1 : -1;
    auto& tracker = *page.state.ActiveTracker;
    view::ViewRect r = tracker.Rect();
    r.left += dx;
    r.right += dx;
    tracker.SetTrackerRect(r, nullptr);
    page.Paint();
    benchmark::DoNotOptimize(page.canvas.constBits());
  }
}
BENCHMARK(BM_RepaintWhileDraggingATracker)->Unit(benchmark::kMillisecond);

void BM_RepaintWhileScrolling(benchmark::State& bench) {
  FittedPage page;
  page.state.ScrollState = view::ScrollRecord{0, 400, 0, 0};
  page.Paint();
  int step = 0;
  for (auto _ : bench) {
    page.state.ScrollState.position = (step++ * 7) % 400;
    page.Paint();
    benchmark::DoNotOptimize(page.canvas.constBits());
  }
}
BENCHMARK(BM_RepaintWhileScrolling)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);  // fonts for the tracker's labels
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
