#include "files/image_file_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <mutex>

#include "files/file_extension.h"
#include "files/image_files.h"
#include "view/app_state.h"

namespace files {

namespace {

struct Filter {
  const char* text;      // shown to the user
  const char* patterns;  // what Qt matches, space separated
};

// The texts are shown as they stand; the patterns are what those texts mean, in the form
// Qt reads ("*.*" would hide files without a dot here, and Qt does not split on ";").
constexpr Filter kOpenFilters[] = {
    {"所有格式(*.*)", "*"},
    {"静态(*.jpg)", "*.jpg"},
    {"存储(*.png)", "*.png"},
    {"位图(*bmp)", "*.bmp"},
    {"tiff(*.tif;*tiff)", "*.tiff *.tif"},
};
constexpr Filter kSaveFilters[] = {
    {"静态(*.jpg)", "*.jpg"},
    {"存储(*.png)", "*.png"},
    {"位图(*bmp)", "*.bmp"},
    {"tiff(*.tif)", "*.tif"},
};

constexpr Filter kDocumentFilters[] = {
    {"多页 TIFF(*.tif)", "*.tif *.tiff"},
    {"PDF(*.pdf)", "*.pdf"},
};

std::mutex folder_lock;
std::string last_folder;

// "text (patterns)": with HideNameFilterDetails Qt shows only the text before the last
// parenthesis, so the user sees exactly the text.
template <size_t N>
QStringList QtFilters(const Filter (&filters)[N]) {
  QStringList list;
  for (const Filter& f : filters) {
    list << QString::fromUtf8(f.text) + " (" + QString::fromUtf8(f.patterns) + ")";
  }
  return list;
}

template <size_t N>
QStringList Texts(const Filter (&filters)[N]) {
  QStringList list;
  for (const Filter& f : filters) list << QString::fromUtf8(f.text);
  return list;
}

QFileDialog* CreateDialog(QWidget* owner, const QStringList& filters) {
  auto* dialog = new QFileDialog(owner);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setDirectory(QString::fromStdString(ImageDialogFolder()));
  dialog->setNameFilters(filters);
  dialog->selectNameFilter(filters.front());
  return dialog;
}

// Notes the name in the box whenever the filter list opens, so that the name is known as it
// was before the user picks an entry (the pick may keep the same filter).
class NameSnapshot : public QObject {
 public:
  NameSnapshot(QLineEdit* nameEdit, QObject* parent) : QObject(parent), nameEdit_(nameEdit) {}
  void Take() { name_ = nameEdit_->text(); }
  const QString& Name() const { return name_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) Take();
    return false;
  }

 private:
  QLineEdit* nameEdit_;
  QString name_;
};

// Qt's own dialog rewrites the extension of the name in the box to the filter's when the user
// picks a filter. A typed extension must win over the filter, so the name is put back as it
// was before the pick: noted when the list opened or, from the keyboard or the wheel, when the
// index changed (both come before the activation); this connection runs after Qt's own.
void KeepTypedNameOnFilterChange(QFileDialog* dialog) {
  auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* filterBox = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (!nameEdit || !filterBox) return;
  auto* snapshot = new NameSnapshot(nameEdit, dialog);
  snapshot->Take();
  filterBox->view()->installEventFilter(snapshot);
  QObject::connect(filterBox, &QComboBox::currentIndexChanged, snapshot,
                   [snapshot] { snapshot->Take(); });
  QObject::connect(filterBox, &QComboBox::activated, snapshot, [nameEdit, snapshot] {
    if (nameEdit->text() != snapshot->Name()) nameEdit->setText(snapshot->Name());
  });
}

void RememberFolder(const QString& file) {
  SetImageDialogFolder(QFileInfo(file).absolutePath().toStdString());
}

}  // namespace

int SelectedFilterNumber(const QFileDialog& dialog) {
  // Qt reports the shown text while filter details are hidden, the full filter otherwise.
  const QString selected = dialog.selectedNameFilter();
  const QStringList full = dialog.nameFilters();
  for (int i = 0; i < full.size(); ++i) {
    if (full[i] == selected || full[i].startsWith(selected + " (")) return i + 1;
  }
  return 1;
}

QStringList OpenImageFilterTexts() { return Texts(kOpenFilters); }
QStringList SaveImageFilterTexts() { return Texts(kSaveFilters); }

std::string ImageDialogFolder() {
  std::lock_guard<std::mutex> hold(folder_lock);
  return last_folder.empty() ? QDir::homePath().toStdString() : last_folder;
}

void SetImageDialogFolder(const std::string& folder) {
  std::lock_guard<std::mutex> hold(folder_lock);
  last_folder = folder;
}

QFileDialog* CreateOpenImageDialog(QWidget* owner) {
  QFileDialog* dialog = CreateDialog(owner, QtFilters(kOpenFilters));
  dialog->setWindowTitle(QStringLiteral("打开"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);  // the path and the file must exist
  return dialog;
}

QFileDialog* CreateSaveImageDialog(QWidget* owner) {
  QFileDialog* dialog = CreateDialog(owner, QtFilters(kSaveFilters));
  dialog->setWindowTitle(QStringLiteral("保存图像"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // Saving replaces an existing file without asking, as it always has.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  KeepTypedNameOnFilterChange(dialog);
  return dialog;
}

std::optional<std::string> RunOpenImageDialog(QWidget* owner) {
  std::unique_ptr<QFileDialog> dialog(CreateOpenImageDialog(owner));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QString file = dialog->selectedFiles().front();
  RememberFolder(file);
  return file.toStdString();
}

std::vector<std::string> RunOpenImagesDialog(QWidget* owner) {
  std::unique_ptr<QFileDialog> dialog(CreateOpenImageDialog(owner));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  if (dialog->exec() != QDialog::Accepted) return {};
  std::vector<std::string> paths;
  for (const QString& file : dialog->selectedFiles()) paths.push_back(file.toStdString());
  if (!paths.empty()) RememberFolder(dialog->selectedFiles().front());
  return paths;
}

std::optional<SaveImageChoice> RunSaveImageDialog(QWidget* owner) {
  std::unique_ptr<QFileDialog> dialog(CreateSaveImageDialog(owner));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QString file = dialog->selectedFiles().front();
  RememberFolder(file);
  return SaveImageChoice{file.toStdString(), SelectedFilterNumber(*dialog)};
}

std::optional<std::string> RunSaveDocumentDialog(QWidget* owner) {
  std::unique_ptr<QFileDialog> dialog(CreateDialog(owner, QtFilters(kDocumentFilters)));
  dialog->setWindowTitle(QStringLiteral("保存文档"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  KeepTypedNameOnFilterChange(dialog.get());
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QString file = dialog->selectedFiles().front();
  RememberFolder(file);
  return DocumentTargetName(file.toStdString(), SelectedFilterNumber(*dialog));
}

std::string DocumentTargetName(const std::string& chosenName, int filterIndex) {
  if (!LowerExtension(chosenName).empty()) return chosenName;
  return chosenName + (filterIndex == 2 ? ".pdf" : ".tif");
}

bool OpenImageCommand(view::AppState& state) {
  const std::optional<std::string> path = RunOpenImageDialog(nullptr);
  if (!path) return false;  // cancelled: page, history and current file path stay
  return OpenImageFile(state, *path);
}

bool SaveImageCommand(QWidget* owner, view::AppState& state) {
  if (!state.HasPage()) return false;
  const std::optional<SaveImageChoice> choice = RunSaveImageDialog(owner);
  if (!choice) return false;
  return SaveImageFile(state, choice->name, choice->filterIndex);
}

}  // namespace files
