#include <gtest/gtest.h>

#include <QPainter>

#include "view/view.h"

namespace {

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;

QImage PaintRuler(view::AppState& state, int clientWidth, bool maximised, int scroll) {
  QImage canvas(1000, 1200, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::white);
  DrawRuler(painter, state, clientWidth, maximised, 100.0, scroll);
  return canvas;
}

// Black runs in one column between two rows (inclusive).
int CountRuns(const QImage& canvas, int x, int fromY, int toY) {
  int runs = 0;
  bool inRun = false;
  for (int y = fromY; y <= toY; ++y) {
    const bool black = canvas.pixel(x, y) == kBlack;
    if (black && !inRun) ++runs;
    inRun = black;
  }
  return runs;
}

}  // namespace

TEST(DrawRuler, FrameCentredOnTheA4WidthAndOriginWritten) {
  struct Case {
    int clientWidth, x0;
  };
  for (const Case& c : {Case{1000, 103}, Case{700, -46}, Case{793, 0}}) {
    view::AppState state;
    const QImage canvas = PaintRuler(state, c.clientWidth, false, 0);
    EXPECT_EQ(state.Ruler, (view::CanvasPoint{c.x0, 55})) << c.clientWidth;
    if (c.x0 > 0) {
      EXPECT_EQ(canvas.pixel(c.x0, 44), kBlack);  // frame's left edge
      EXPECT_EQ(canvas.pixel(c.x0 - 1, 44), kWhite);
    }
  }
  view::AppState state;
  const QImage canvas = PaintRuler(state, 1000, false, 0);
  // pw = 793 at 100 %: the frame ends at x0 + 793 + 1.
  EXPECT_EQ(canvas.pixel(103 + 794, 44), kBlack);
  EXPECT_EQ(canvas.pixel(103 + 795, 44), kWhite);
}

TEST(DrawRuler, TopTickLengthsDependOnTheWindowState) {
  // h = 793 / 21 = 37.76 pixels per centimetre from x0 = 103.
  struct Case {
    bool maximised;
    int x;          // the tick's column
    int lastBlack;  // its lowest row
  };
  const Case cases[] = {
      {true, 140, 39},   // 1 cm
      {true, 291, 44},   // 5 cm
      {true, 480, 52},   // 10 cm: below the maximised frame's bottom (row 51)
      {false, 121, 39},  // half centimetre
      {false, 140, 44},  // whole centimetre
      {false, 291, 49},  // 5 cm
      {false, 480, 52},  // 10 cm
  };
  for (const Case& c : cases) {
    view::AppState state;
    const QImage canvas = PaintRuler(state, 1000, c.maximised, 0);
    EXPECT_EQ(canvas.pixel(c.x, 35), kBlack) << c.x << (c.maximised ? " max" : "");
    EXPECT_EQ(canvas.pixel(c.x, c.lastBlack), kBlack) << c.x << (c.maximised ? " max" : "");
    if (c.lastBlack < 51) {
      EXPECT_EQ(canvas.pixel(c.x, c.lastBlack + 1), kWhite) << c.x << (c.maximised ? " max" : "");
    }
  }
  view::AppState state;
  // Only the normal ruler has half-centimetre ticks; only the maximised frame ends at row 51.
  const QImage maximised = PaintRuler(state, 1000, true, 0);
  EXPECT_EQ(maximised.pixel(121, 36), kWhite);
  EXPECT_EQ(maximised.pixel(200, 51), kBlack);
  EXPECT_EQ(maximised.pixel(200, 52), kWhite);
  const QImage normal = PaintRuler(state, 1000, false, 0);
  EXPECT_EQ(normal.pixel(200, 52), kBlack);
}

TEST(DrawRuler, LeftTicksShortenWithTheScrollButStartAt54) {
  struct Case {
    int scroll, ticks;
  };
  for (const Case& c : {Case{0, 60}, Case{113, 54}, Case{37, 60}, Case{38, 58}}) {
    view::AppState state;
    const QImage canvas = PaintRuler(state, 1000, false, c.scroll);
    // Column x0 - 18 crosses every tick; rows 54 (the frame's top, also tick 0) to the row
    // above the frame's bottom edge (54 + 1122 - 1).
    EXPECT_EQ(CountRuns(canvas, 103 - 18, 54, 1174), c.ticks) << "scroll " << c.scroll;
    EXPECT_EQ(canvas.pixel(103 - 10, 54), kBlack);
    EXPECT_EQ(canvas.pixel(103 - 12, 1175), kBlack);  // the frame keeps its full height
  }
}

TEST(DrawRuler, LeftTickLengths) {
  // v / 2 = 1122 / 29.7 / 2 = 18.89 pixels per half centimetre from y 54.
  struct Case {
    bool maximised;
    int y;          // tick n at trunc(n * 18.89 + 54)
    int lastBlack;  // rightmost black column, relative to x0
  };
  const Case cases[] = {
      {false, 72, -16}, {false, 91, -11}, {false, 242, -6}, {false, 431, -6},
      {true, 72, -16},  {true, 91, -11},  {true, 242, -6},  {true, 431, -1},
  };
  for (const Case& c : cases) {
    view::AppState state;
    const QImage canvas = PaintRuler(state, 1000, c.maximised, 0);
    EXPECT_EQ(canvas.pixel(103 - 20, c.y), kBlack);
    EXPECT_EQ(canvas.pixel(103 + c.lastBlack, c.y), kBlack) << c.y;
    if (c.lastBlack < -5) {
      EXPECT_EQ(canvas.pixel(103 + c.lastBlack + 1, c.y), kWhite) << c.y;
    }
  }
}
