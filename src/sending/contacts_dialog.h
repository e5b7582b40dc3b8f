#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "sending/contacts.h"

class QPushButton;
class QTableWidget;

namespace sending {

// "通讯录": the contacts by name (名称, 公司, 传真号码, 电子邮件), with "添加…", "编辑…"
// (also a double click), "删除" (asking first), "导入…" (vCard or CSV; says how many were added
// and which entries were skipped and why) and "关闭". Works on the log at `logPath`, opened for
// each step on the UI thread (short statements; WAL mode lets senders write meanwhile).
class ContactsDialog : public QDialog {
 public:
  enum Column { kName, kCompany, kFax, kEmail, kColumns };

  explicit ContactsDialog(std::string logPath, QWidget* parent = nullptr);

  // Reads the contacts again, keeping the selected one selected. False (after a message) when
  // the log cannot be read.
  bool Refresh();
  std::vector<Contact> Listed() const { return listed_; }
  // The selected contact's id; 0 for none.
  int64_t SelectedId() const;
  void Select(int64_t id);

  // What the buttons do once their dialogs have answered. Each tells the user what failed and
  // returns false then.
  bool AddContact(const Contact& contact);
  bool EditContact(const Contact& contact);
  bool RemoveContact(int64_t id);
  // Imports `path` and returns the report's text (it is also shown).
  std::string ImportFile(const std::string& path);

  QTableWidget* Table() const { return table_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* EditButton() const { return edit_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* ImportButton() const { return import_; }

 private:
  void OnAdd();
  void OnEdit();
  void OnRemove();
  void OnImport();
  void UpdateButtons();
  void Tell(const std::string& text);

  std::string logPath_;
  std::vector<Contact> listed_;
  QTableWidget* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* import_ = nullptr;
};

// The 工具 menu's "通讯录…": the dialog for the default log, modal to `owner` and brought to the
// front. Tells the user when the log cannot be opened.
void RunContactsDialog(QWidget* owner);

}  // namespace sending
