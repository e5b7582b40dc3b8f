#pragma once
#include <QDialog>
#include <QImage>
#include <string>

class QLabel;
class QPushButton;

namespace sending {

class PageView;

// A window that shows the pages of a TIFF (the fax about to be sent) one at a time, scaled to
// fit the window with the page's own aspect (fax pages have unequal horizontal and vertical
// resolutions). "上一页"/"下一页", Page Up/Page Down, Home and End turn the pages. It is modal to
// nothing and reads each page when it is shown, so a long fax is never decoded whole.
class PageViewerDialog : public QDialog {
 public:
  // `parent` may be nullptr; with a parent the viewer is a window of its own that closes with
  // it. The window title is "预览 - " and the file's name.
  explicit PageViewerDialog(const std::string& path, QWidget* parent = nullptr);

  int PageCount() const { return count_; }
  int CurrentPage() const { return current_; }  // 0-based
  // Shows page `index` (clamped to the pages there are).
  void ShowPage(int index);

  // What is drawn now (null when the page could not be read) and the line under it.
  const QImage& Shown() const;
  QString PageLine() const;
  QPushButton* PreviousButton() const { return previous_; }
  QPushButton* NextButton() const { return next_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string path_;
  int count_ = 0;
  int current_ = 0;
  PageView* view_ = nullptr;
  QLabel* line_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace sending
