#pragma once
#include <QImage>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <thread>

namespace editing {
class EditHistory;
}  // namespace editing

namespace shell {

// What a thumbnail is made from, in order of preference: pixels at hand (the page shown), the
// page's history (its current step, restored compact on the worker), or its file.
struct ThumbnailJob {
  uint64_t pageId = 0;
  cv::Mat pixels;
  std::shared_ptr<editing::EditHistory> history;
  std::string path;
};

// The small picture of a page (at most `width` wide and 1.5 times as high), RGB; a null image
// when the page cannot be read.
QImage MakeThumbnail(const ThumbnailJob& job, int width);

// Makes thumbnails one after another on a thread of its own and hands each to `done` on that
// thread (the receiver posts it to the UI thread). Jobs queue; each ends in one call of `done`
// unless the maker goes first. The destructor waits for the job under way.
class ThumbnailMaker {
 public:
  using Done = std::function<void(uint64_t pageId, QImage thumbnail)>;
  ThumbnailMaker(int width, Done done);
  ~ThumbnailMaker();
  ThumbnailMaker(const ThumbnailMaker&) = delete;
  ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

  void Add(ThumbnailJob job);

 private:
  void Run();

  const int width_;
  const Done done_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<ThumbnailJob> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace shell
