#pragma once
#include <mutex>
#include <vector>

#include "view/canvas_host.h"

// A canvas host for tests without a window: records what the view code asked of the window.
class RecordingHost : public view::CanvasHost {
 public:
  struct Invalidation {
    QRect area;
    bool erase;
  };

  explicit RecordingHost(QRect client = QRect(0, 0, 1000, 800)) : client_(client) {}

  QRect ClientRect() const override { return client_; }
  void Invalidate(const QRect& area, bool erase) override;
  void SetStatusText(const QString& text) override;
  void SetScrollBar(const view::ScrollRecord& record) override;
  void PostMessage(int message) override;
  bool HasCapture() const override { return capture_; }
  void SetCapture() override { capture_ = true; }
  void ReleaseCapture() override { capture_ = false; }
  int LogicalDpiX() const override { return dpi_; }
  int LogicalDpiY() const override { return dpi_; }
  // Runs the work here, as a window's worker would; with CancelProgress(true) its progress
  // answers "stop" as the progress window's 取消 does.
  void RunWithProgress(const QString& label,
                       const std::function<void(const Progress&)>& work) override;

  void SetClientRect(QRect client) { client_ = client; }
  void SetDpi(int dpi) { dpi_ = dpi; }
  void CancelProgress(bool cancel) { cancelProgress_ = cancel; }
  // The labels of the work run with progress, in order.
  std::vector<QString> ProgressLabels() const;

  std::vector<Invalidation> Invalidations() const;
  std::vector<int> PostedMessages() const;
  QString StatusText() const;
  std::vector<view::ScrollRecord> ScrollBarWrites() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  QRect client_;
  int dpi_ = 96;
  bool capture_ = false;
  bool cancelProgress_ = false;
  std::vector<QString> progressLabels_;
  std::vector<Invalidation> invalidations_;
  std::vector<int> posted_;
  std::vector<view::ScrollRecord> scrollWrites_;
  QString status_;
};
