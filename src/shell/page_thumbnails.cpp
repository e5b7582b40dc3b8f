/*
 * Scales pages down to small RGB pictures on one background thread. Add puts a job at the back of
 * the queue and wakes Run, which takes jobs from the front and hands each result to the callback.
 * The lock guards the queue and the stop flag, and is not held while a picture is made, so Add
 * need not wait for one.
 */
#include "shell/page_thumbnails.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "editing/edit_history.h"
#include "files/image_files.h"
#include "view/cv_image.h"

namespace shell {

QImage MakeThumbnail(const ThumbnailJob& job, int width) {
  cv::Mat page = job.pixels;
  if (page.empty() && job.history) page = job.history->CurrentStep();
  if (page.empty() && !job.path.empty()) {
    view::CvImage decoded;
    if (files::DecodePageFile(job.path, decoded)) page = std::as_const(decoded).Image();
  }
  if (page.empty() || width <= 0) return {};
  // The tighter side decides: at width 96, a page of 1536 by 4608 gets min(1/16, 1/32) and becomes
  // 48 by 144. A side that would round down to 0 is kept at 1, as resize refuses an empty size.
  const double scale = std::min(static_cast<double>(width) / page.cols, 1.5 * width / page.rows);
  const cv::Size size(std::max(1, static_cast<int>(page.cols * scale)),
                      std::max(1, static_cast<int>(page.rows * scale)));
  cv::Mat small;
  cv::resize(page, small, size, 0, 0, cv::INTER_AREA);
  cv::Mat rgb;
  if (small.channels() == 1) {
    cv::cvtColor(small, rgb, cv::COLOR_GRAY2RGB);
  } else if (small.channels() == 4) {
    cv::cvtColor(small, rgb, cv::COLOR_BGRA2RGB);
  } else {
    cv::cvtColor(small, rgb, cv::COLOR_BGR2RGB);
  }
  // This QImage only borrows the buffer of `rgb`, so the copy must be taken before that goes. The
  // step is passed because the rows are not padded to four bytes, as QImage would otherwise
  // assume.
  return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                QImage::Format_RGB888)
      .copy();
}

// The thread member is declared last, so the lock, queue and flag exist before Run starts using
// them.
ThumbnailMaker::ThumbnailMaker(int width, Done done)
    : width_(width), done_(std::move(done)), thread_([this] { Run(); }) {}

ThumbnailMaker::~ThumbnailMaker() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void ThumbnailMaker::Add(ThumbnailJob job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void ThumbnailMaker::Run() {
  while (true) {
    ThumbnailJob job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    QImage thumbnail = MakeThumbnail(job, width_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // A picture finished after the stop request is dropped.
      if (stopping_) return;
    }
    done_(job.pageId, std::move(thumbnail));
  }
}

}  // namespace shell
