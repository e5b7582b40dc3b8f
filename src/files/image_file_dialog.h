#pragma once
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace view {
struct AppState;
}  // namespace view

namespace files {

// The open and save dialogs for page images (Qt's own file dialog, not the desktop's, so they
// behave the same everywhere and tests can drive them). Both start in the folder last used by
// either, else the user's home folder.

// The filter texts as the user sees them, first selected.
QStringList OpenImageFilterTexts();  // "所有格式(*.*)", "静态(*.jpg)", ... "tiff(*.tif;*tiff)"
QStringList SaveImageFilterTexts();  // "静态(*.jpg)", "存储(*.png)", "位图(*bmp)", "tiff(*.tif)"

// The dialogs, not yet shown; the caller owns them.
QFileDialog* CreateOpenImageDialog(QWidget* owner);
QFileDialog* CreateSaveImageDialog(QWidget* owner);

// The number (1-based) of the filter selected in a dialog made above.
int SelectedFilterNumber(const QFileDialog& dialog);

// 保存文档…: the name to write the whole document to (a multi-page TIFF or a PDF), none when
// cancelled. A name typed without an extension gets the chosen filter's (DocumentTargetName).
std::optional<std::string> RunSaveDocumentDialog(QWidget* owner);
// `chosenName` as typed when its file name has an extension, else with ".tif" (filter 1) or
// ".pdf" (filter 2) appended.
std::string DocumentTargetName(const std::string& chosenName, int filterIndex);

// The chosen file, or none when cancelled.
std::optional<std::string> RunOpenImageDialog(QWidget* owner);
// The same dialog choosing one or more files (添加页面…, 插入页面…); empty when cancelled.
std::vector<std::string> RunOpenImagesDialog(QWidget* owner);

struct SaveImageChoice {
  std::string name;     // as typed or picked
  int filterIndex = 1;  // 1..4, as in SaveImageFilterTexts
};
std::optional<SaveImageChoice> RunSaveImageDialog(QWidget* owner);

// The folder the dialogs start in; updated whenever a dialog is accepted.
std::string ImageDialogFolder();
void SetImageDialogFolder(const std::string& folder);

// Command 32830 "打开": the open dialog (without owner window), then the load sequence.
// Returns whether a page was loaded.
bool OpenImageCommand(view::AppState& state);
// Command 32840 "保存": nothing without a page; else the save dialog over `owner`, then the save
// sequence. Returns whether the page was saved.
bool SaveImageCommand(QWidget* owner, view::AppState& state);

}  // namespace files
