#pragma once
// A fresh AppState with a recording host, the ruler at (103, 55) as a 1000-pixel-wide canvas
// paints it, and helpers to put a page in place the way opening a file does.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "editing/worker_start.h"
#include "support/recording_host.h"
#include "view/app_state.h"

class PageTest : public ::testing::Test {
 protected:
  PageTest() {
    state.Host = &host;
    state.Ruler = view::CanvasPoint{103, 55};
    state.PagePlacement.x = 103;
    state.PagePlacement.y = 55;
  }
  ~PageTest() override { editing::WaitForWorkers(); }

  // Puts `page` in place as a fresh open does: new history, source and displayed image,
  // fitted and recorded as step 0.
  void OpenPage(const cv::Mat& page, const std::string& path = "page.png") {
    editing::StartNewHistory(state);
    {
      std::lock_guard<std::mutex> hold(state.PageLock);
      editing::BumpPageEpoch(state);
      state.PageImage.CopyFrom(page, -1);
      state.PageImage.SetSource(page);
      state.CurrentFilePath = path;
    }
    editing::RecordNewPage(state);
  }

  cv::Mat Shown() {
    std::lock_guard<std::mutex> hold(state.PageLock);
    return std::as_const(state.PageImage).Image().clone();
  }

  int Steps() { return state.History ? state.History->Count() : 0; }

  view::AppState state;
  RecordingHost host;
};

// A one-row page whose pixels are the given greys (three equal channels).
inline cv::Mat GreyRow(std::initializer_list<int> values) {
  cv::Mat m(1, static_cast<int>(values.size()), CV_8UC3);
  int x = 0;
  for (int v : values) m.at<cv::Vec3b>(0, x++) = cv::Vec3b(v, v, v);
  return m;
}

// Channel 0 of every pixel of row 0.
inline std::vector<int> Row0(const cv::Mat& m) {
  std::vector<int> out;
  for (int x = 0; x < m.cols; ++x) out.push_back(m.at<cv::Vec3b>(0, x)[0]);
  return out;
}
