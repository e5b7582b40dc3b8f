// Scans from SANE's `test` backend, a virtual scanner, through a private configuration that
// names no other backend: flatbed and feeder, each mode, cancel, a hanging device, errors.
#include "scanning/scan_job.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <opencv2/core.hpp>
#include <thread>

#include "scanning/sane_library.h"
#include "scanning/scanner_list.h"
#include "support/sane_test_config.h"

namespace {

using scanning::Mode;
using scanning::ScanStatus;
using scanning::Source;

scanning::ScanRequest Request(Source source, Mode mode, int dpi = 50) {
  return {"test:0", source, mode, dpi};
}

// The page's pixels seen as a picture (the page keeps the bytes).
cv::Mat Picture(const scanning::ScannedPage& page) {
  const platform::PixelBuffer& p = page.pixels;
  return cv::Mat(p.Rows(), p.Cols(), CV_8UC(p.Channels()), const_cast<uint8_t*>(p.Data()),
                 p.Stride());
}

// The width of an A4 sheet at `dpi`, as the test backend turns millimetres into pixels.
int A4Width(int dpi) { return static_cast<int>(210.0 / 25.4 * dpi); }

class ScanJobTest : public ::testing::Test {
 protected:
  test_support::SaneTestConfig config_;
};

// The backend's reader thread asks for asynchronous cancellation through the symbol a library
// loaded later finds first; in a program that scans that request must come out deferred, or a
// reader cancelled while it frees its page can leave a lock held and hang the process
// (scanning/deferred_cancel.cpp).
TEST(TestBackendReaderTest, AsksForAsynchronousCancellationAndGetsDeferred) {
  using Function = int (*)(int, int*);
  const auto setType = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
  ASSERT_NE(setType, nullptr);
  int asked = -1;
  int got = -1;
  std::thread([&] {
    asked = setType(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &got);
  }).join();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(got, PTHREAD_CANCEL_DEFERRED);
}

TEST_F(ScanJobTest, ListsTheTestDevicesAndWhatTheyOffer) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  const scanning::ScannerList list = scanning::ListScanners();
  ASSERT_TRUE(list.outcome.Ok()) << scanning::OutcomeText(list.outcome);
  ASSERT_EQ(list.scanners.size(), 2u);
  EXPECT_EQ(list.scanners[0].name, "test:0");
  EXPECT_EQ(list.scanners[1].name, "test:1");

  const scanning::ScannerCapabilities read = scanning::ReadScannerCapabilities("test:0");
  ASSERT_TRUE(read.outcome.Ok()) << scanning::OutcomeText(read.outcome);
  const scanning::Capabilities& caps = read.capabilities;
  EXPECT_EQ(caps.sources, (std::vector<Source>{Source::Flatbed, Source::Feeder}));
  EXPECT_EQ(caps.modes, (std::vector<Mode>{Mode::Colour, Mode::Grey, Mode::Lineart}));
  EXPECT_NE(std::find(caps.resolutions.begin(), caps.resolutions.end(), 200),
            caps.resolutions.end());
  EXPECT_DOUBLE_EQ(caps.maxWidthMm, 300.0);

  EXPECT_EQ(scanning::ReadScannerCapabilities("nosuch:0").outcome.status, ScanStatus::NotFound);
}

// The flatbed gives one page, A4 at the resolution asked, in each mode.
TEST_F(ScanJobTest, FlatbedScansOneA4PageInEachMode) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  const struct {
    Mode mode;
    int type;
    bool onlyBlackWhite;
  } cases[] = {
      {Mode::Colour, CV_8UC3, false},
      {Mode::Grey, CV_8UC1, false},
      {Mode::Lineart, CV_8UC1, true},
  };
  for (const auto& c : cases) {
    std::vector<int> percents;
    const scanning::ScanResult result =
        scanning::ScanAll(Request(Source::Flatbed, c.mode, 75), [&](int page, int percent) {
          EXPECT_EQ(page, 1);
          percents.push_back(percent);
        });
    ASSERT_TRUE(result.outcome.Ok()) << scanning::OutcomeText(result.outcome);
    ASSERT_EQ(result.pages.size(), 1u);
    const cv::Mat page = Picture(result.pages[0]);
    EXPECT_EQ(page.type(), c.type);
    EXPECT_EQ(page.cols, A4Width(75));
    EXPECT_NEAR(page.rows, 297.0 / 25.4 * 75, 1.0);
    EXPECT_EQ(result.pages[0].dpiX, 75);
    // The grid has black and white; grey and colour pages hold grey levels too.
    cv::Mat grey = page;
    if (page.channels() == 3) cv::extractChannel(page, grey, 0);
    EXPECT_GT(cv::countNonZero(grey == 0), 0);
    EXPECT_GT(cv::countNonZero(grey == 255), 0);
    if (c.onlyBlackWhite) {
      EXPECT_EQ(cv::countNonZero((grey != 0) & (grey != 255)), 0);
    }
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  }
}

// The feeder gives every sheet until it is empty (the test backend holds ten).
TEST_F(ScanJobTest, FeederScansEverySheet) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  std::vector<int> pagesSeen;
  const scanning::ScanResult result =
      scanning::ScanAll(Request(Source::Feeder, Mode::Grey, 30), [&](int page, int) {
        if (pagesSeen.empty() || pagesSeen.back() != page) pagesSeen.push_back(page);
      });
  ASSERT_TRUE(result.outcome.Ok()) << scanning::OutcomeText(result.outcome);
  EXPECT_EQ(result.pages.size(), 10u);
  EXPECT_EQ(result.outcome.pages, 10);
  EXPECT_EQ(pagesSeen.size(), 10u);
  for (const scanning::ScannedPage& page : result.pages) EXPECT_EQ(page.pixels.Cols(), A4Width(30));
}

// The rows event shows each grey page while it comes: more rows each time, in the memory the
// page is then handed over in, the last time all of them. Pages made from what the device
// sent (black and white from grey, colour) are not shown.
TEST_F(ScanJobTest, RowsOfAGreyPageAreShownWhileTheyCome) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  struct Seen {
    int page;
    const uint8_t* data;
    int rows;
  };
  const struct {
    Source source;
    Mode mode;
    bool shown;
  } cases[] = {
      {Source::Feeder, Mode::Grey, true},
      {Source::Flatbed, Mode::Colour, false},
      {Source::Flatbed, Mode::Lineart, false},
  };
  for (const auto& c : cases) {
    std::vector<Seen> seen;
    std::vector<cv::Mat> copies;  // the rows as shown at the last call of each page
    const scanning::ScanResult result = scanning::ScanAll(
        Request(c.source, c.mode, 100), {}, -1, {}, [&](int page, const platform::PixelView& rows) {
          if (!seen.empty() && seen.back().page == page) {
            EXPECT_EQ(rows.data, seen.back().data);
            EXPECT_GT(rows.rows, seen.back().rows);
            copies.back() =
                cv::Mat(rows.rows, rows.cols, CV_8UC1, const_cast<uint8_t*>(rows.data), rows.stride)
                    .clone();
          } else {
            copies.push_back(
                cv::Mat(rows.rows, rows.cols, CV_8UC1, const_cast<uint8_t*>(rows.data), rows.stride)
                    .clone());
          }
          seen.push_back({page, rows.data, rows.rows});
        });
    ASSERT_TRUE(result.outcome.Ok()) << scanning::OutcomeText(result.outcome);
    if (!c.shown) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(copies.size(), result.pages.size());
    EXPECT_GT(seen.size(), 2 * result.pages.size());  // in parts, not only at the end
    for (size_t index = 0; index < result.pages.size(); ++index) {
      const cv::Mat page = Picture(result.pages[index]);
      ASSERT_EQ(copies[index].size(), page.size()) << "page " << index + 1;
      EXPECT_EQ(cv::norm(copies[index], page, cv::NORM_INF), 0) << "page " << index + 1;
    }
    EXPECT_EQ(seen.back().data, result.pages.back().pixels.Data());
  }
}

// A hand scanner tells no height before the page: the page grows as the lines come, and every
// line is kept (the test backend's hand scanner gives 170 mm).
TEST(HandScannerTest, APageOfUnknownHeightComesWhole) {
  test_support::SaneTestConfig config(test_support::SaneOptions{{"hand-scanner", "true"}});
  USE_SANE_CONFIG_OR_SKIP(config);
  const scanning::ScanResult result =
      scanning::ScanAll(Request(Source::Flatbed, Mode::Grey, 200), {});
  ASSERT_TRUE(result.outcome.Ok()) << scanning::OutcomeText(result.outcome);
  ASSERT_EQ(result.pages.size(), 1u);
  const cv::Mat page = Picture(result.pages[0]);
  EXPECT_NEAR(page.rows, 170.0 / 25.4 * 200, 1.0);  // beyond the first guess of 1024 lines
  EXPECT_GT(cv::countNonZero(page.rowRange(page.rows - 8, page.rows) == 255), 0);  // written
}

TEST_F(ScanJobTest, RefusesWhatTheDeviceLacks) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  const scanning::ScanResult duplex = scanning::ScanAll(Request(Source::Duplex, Mode::Grey), {});
  EXPECT_EQ(duplex.outcome.status, ScanStatus::Unsupported);
  EXPECT_EQ(scanning::OutcomeText(duplex.outcome), "扫描仪不支持从双面进纸器扫描");
  scanning::ScanRequest gone = Request(Source::Flatbed, Mode::Grey);
  gone.device = "test:7";
  EXPECT_EQ(scanning::ScanAll(gone, {}).outcome.status, ScanStatus::NotFound);
}

// A cancel in the middle of the second sheet: the first is kept, the second never handed over,
// and the device is free for the next scan.
TEST_F(ScanJobTest, CancelInTheMiddleOfAPageKeepsTheOnesBefore) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  auto pages = std::make_shared<std::vector<scanning::ScannedPage>>();
  auto outcome = std::make_shared<scanning::ScanOutcome>();
  scanning::ScanJob* running = nullptr;
  std::atomic<bool> cancelled{false};
  scanning::ScanEvents events;
  events.progress = [&](int page, int percent) {
    if (page == 2 && percent >= 20 && !cancelled.exchange(true)) running->Cancel();
  };
  events.page = [pages](scanning::ScannedPage page) { pages->push_back(std::move(page)); };
  events.finished = [outcome](const scanning::ScanOutcome& o) { *outcome = o; };
  {
    scanning::ScanJob job(Request(Source::Feeder, Mode::Colour, 100), events);
    running = &job;
    ASSERT_TRUE(job.Wait(std::chrono::seconds(60)));
  }
  EXPECT_EQ(outcome->status, ScanStatus::Cancelled);
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ((*pages)[0].pixels.Cols(), A4Width(100));
  EXPECT_EQ(scanning::ScanAll(Request(Source::Flatbed, Mode::Grey), {}).pages.size(), 1u);
}

// Cancel from another thread while sheets come: whatever was handed over is whole.
TEST_F(ScanJobTest, CancelFromAnotherThreadLeavesOnlyWholePages) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  auto pages = std::make_shared<std::vector<cv::Size>>();
  auto first = std::make_shared<std::atomic<bool>>(false);
  scanning::ScanEvents events;
  events.page = [pages, first](scanning::ScannedPage page) {
    pages->push_back(Picture(page).size());
    first->store(true);
  };
  scanning::ScanJob job(Request(Source::Feeder, Mode::Grey, 150), events);
  while (!first->load() && !job.Finished())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  job.Cancel();
  ASSERT_TRUE(job.Wait(std::chrono::seconds(30)));
  ASSERT_GE(pages->size(), 1u);
  for (const cv::Size& size : *pages) EXPECT_EQ(size.width, A4Width(150));
}

// A device that shows no sign of life within the stall time is cancelled and the scan ends
// as timed out; the device is released for the next scan.
TEST_F(ScanJobTest, ADeviceThatStallsTimesOut) {
  USE_SANE_CONFIG_OR_SKIP(config_);
  scanning::ScanLimits limits;
  limits.stall = std::chrono::milliseconds(0);
  limits.grace = std::chrono::milliseconds(2000);
  const scanning::ScanResult result =
      scanning::ScanAll(Request(Source::Feeder, Mode::Grey, 300), {}, -1, limits);
  EXPECT_EQ(result.outcome.status, ScanStatus::TimedOut) << scanning::OutcomeText(result.outcome);
  EXPECT_EQ(scanning::OutcomeText(result.outcome), "扫描仪没有响应，扫描已停止");
  EXPECT_EQ(scanning::ScanAll(Request(Source::Flatbed, Mode::Grey), {}).pages.size(), 1u);
}

// Errors the device reports, made by the test backend's options (each its own process).
struct DeviceError {
  const char* name;
  const char* readStatus;
  ScanStatus status;
  const char* text;
};

class DeviceErrorTest : public ::testing::TestWithParam<DeviceError> {};

TEST_P(DeviceErrorTest, IsToldAndReleasesTheDevice) {
  test_support::SaneTestConfig config(test_support::SaneOptions{
      {"read-status-code", std::string("\"") + GetParam().readStatus + "\""}});
  USE_SANE_CONFIG_OR_SKIP(config);
  const scanning::ScanResult result = scanning::ScanAll(Request(Source::Feeder, Mode::Grey), {});
  EXPECT_EQ(result.outcome.status, GetParam().status);
  EXPECT_EQ(scanning::OutcomeText(result.outcome).rfind(GetParam().text, 0), 0u)
      << scanning::OutcomeText(result.outcome);
  EXPECT_TRUE(result.pages.empty());  // never a half page
  // Released: the device opens again.
  EXPECT_TRUE(scanning::ReadScannerCapabilities("test:0").outcome.Ok());
}

INSTANTIATE_TEST_SUITE_P(
    TestBackend, DeviceErrorTest,
    ::testing::Values(
        DeviceError{"Jammed", "SANE_STATUS_JAMMED", ScanStatus::Jammed, "扫描仪卡纸"},
        DeviceError{"FeederEmpty", "SANE_STATUS_NO_DOCS", ScanStatus::FeederEmpty,
                    "进纸器中没有纸"},
        DeviceError{"Busy", "SANE_STATUS_DEVICE_BUSY", ScanStatus::Busy, "扫描仪正忙"},
        DeviceError{"Lost", "SANE_STATUS_IO_ERROR", ScanStatus::Lost, "与扫描仪的连接中断"},
        DeviceError{"CoverOpen", "SANE_STATUS_COVER_OPEN", ScanStatus::CoverOpen,
                    "扫描仪的盖子开着"}),
    [](const ::testing::TestParamInfo<DeviceError>& info) { return info.param.name; });

TEST(NoScannerTest, AnEmptyListSaysSo) {
  test_support::SaneTestConfig config({}, /*withTestBackend=*/false);
  USE_SANE_CONFIG_OR_SKIP(config);
  const scanning::ScannerList list = scanning::ListScanners();
  EXPECT_EQ(list.outcome.status, ScanStatus::NoScanner);
  EXPECT_EQ(scanning::OutcomeText(list.outcome), "没有找到扫描仪");
}

}  // namespace
