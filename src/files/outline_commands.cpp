#include "files/outline_commands.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "editing/worker_start.h"
#include "files/outline_detection.h"
#include "platform/message_box.h"
#include "view/app_state.h"
#include "view/view.h"

namespace files {

namespace {

// The sheet becomes the page. The epoch moves on: results of workers queued on the photograph
// would otherwise paint the photograph back over the sheet.
bool PublishSheet(view::AppState& state, const cv::Mat& sheet, uint64_t epoch) {
  const cv::Mat shown = sheet.clone();
  cv::Mat step = sheet.clone();
  std::lock_guard<std::mutex> hold(state.PageLock);
  if (state.PageEpoch != epoch) return false;
  editing::BumpPageEpoch(state);
  state.PageImage.Image() = shown;
  state.PageImage.SetSource(sheet);
  if (state.History) state.History->RecordStep(std::move(step), state.CurrentFilePath);
  state.FaxRendered = false;
  return true;
}

// The view values belong to the UI thread: the fit of the new page runs there (directly when
// there is no application or this is its thread).
void FitOnUiThread(view::AppState& state) {
  auto fit = [&state] {
    editing::FitPageToView(state);
    RefreshView(state, true);
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fit();
    return;
  }
  QMetaObject::invokeMethod(app, fit, Qt::QueuedConnection);
}

}  // namespace

int StartOutlineDetection(view::AppState& state) {
  OutlineJob job;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    if (!state.PageImage.HasImage()) return 0;
    job.page = std::as_const(state.PageImage).Image();
    job.epoch = state.PageEpoch;
  }
  editing::StartBusyWorker(state, [&state, job = std::move(job)] { OutlineWorker(state, job); });
  state.FaxRendered = false;
  return 1;
}

void OutlineWorker(view::AppState& state, const OutlineJob& job) {
  try {
    const cv::Mat sheet = DetectDocument(job.page);
    if (sheet.empty() || !PublishSheet(state, sheet, job.epoch)) {
      RefreshView(state, true);
      return;
    }
    FitOnUiThread(state);
  } catch (const std::exception& e) {
    // Out of memory for a huge page, mostly: the page stays as it was.
    platform::ShowMessage(std::string("轮廓识别未能完成：") + e.what(), "提示");
  }
}

}  // namespace files
