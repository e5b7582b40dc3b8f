/*
 * Shows the address book as a table and lets the user add, edit, remove and import contacts. The
 * button handlers gather input and pass it to AddContact, EditContact, RemoveContact or
 * ImportFile, which open the log for that one step and then call Refresh to read the table anew
 * after a change. listed_ holds the contacts behind the rows, and the id kept in each name cell
 * ties a row to its contact. RunContactsDialog opens the log beforehand, to tell of a failure or
 * notice before the dialog appears.
 */
#include "sending/contacts_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/message_box.h"
#include "sending/contact_edit_dialog.h"
#include "sending/contact_import.h"

namespace sending {
namespace {

constexpr const char* kCaption = "提示";
// The contact's id travels with the name cell under this role, because row numbers shift whenever
// contacts are added or removed.
constexpr int kIdRole = Qt::UserRole;

QTableWidgetItem* Cell(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

ContactsDialog::ContactsDialog(std::string logPath, QWidget* parent)
    : QDialog(parent), logPath_(std::move(logPath)) {
  setWindowTitle(QStringLiteral("通讯录"));
  resize(640, 400);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("contactsTable"));
  table_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("公司"),
                                     QStringLiteral("传真号码"), QStringLiteral("电子邮件")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);

  add_ = new QPushButton(QStringLiteral("添加…"), this);
  edit_ = new QPushButton(QStringLiteral("编辑…"), this);
  remove_ = new QPushButton(QStringLiteral("删除"), this);
  import_ = new QPushButton(QStringLiteral("导入…"), this);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  // Push buttons in a QDialog are auto-default, so without this Enter in the table would press one
  // of them.
  for (QPushButton* button : {add_, edit_, remove_, import_, close}) button->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(edit_);
  buttons->addWidget(remove_);
  buttons->addWidget(import_);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(buttons);

  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(import_, &QPushButton::clicked, this, [this] { OnImport(); });
  connect(close, &QPushButton::clicked, this, [this] { accept(); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(table_, &QTableWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  Refresh();
}

void ContactsDialog::Tell(const std::string& text) {
  platform::ShowMessage(text, kCaption, platform::MessageIcon::None, true);
}

bool ContactsDialog::Refresh() {
  // Taken before the cells are replaced, since the selection lives in the old name cells.
  const int64_t selected = SelectedId();
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  std::vector<Contact> contacts;
  if (log) contacts = ContactBook(*log).List(&error);
  // On failure the table and listed_ stay as they were, still matching each other.
  if (!error.empty()) {
    Tell("无法读取通讯录：" + error);
    return false;
  }
  listed_ = std::move(contacts);
  table_->setRowCount(static_cast<int>(listed_.size()));
  for (int row = 0; row < static_cast<int>(listed_.size()); ++row) {
    const Contact& contact = listed_[row];
    auto* name = Cell(contact.name);
    name->setData(kIdRole, QVariant::fromValue<qlonglong>(contact.id));
    // The table takes ownership of each new item and deletes the one it replaces.
    table_->setItem(row, kName, name);
    table_->setItem(row, kCompany, Cell(contact.company));
    table_->setItem(row, kFax, Cell(contact.fax));
    table_->setItem(row, kEmail, Cell(contact.email));
  }
  // Selects by id, as the contact may now stand in another row; one that was removed is not found
  // and nothing is selected.
  Select(selected);
  UpdateButtons();
  return true;
}

int64_t ContactsDialog::SelectedId() const {
  for (int row = 0; row < table_->rowCount(); ++row) {
    QTableWidgetItem* item = table_->item(row, kName);
    // Whole rows are selected, so the name cell speaks for its row. The 0 returned below means no
    // selection, as a contact has id 0 only until it is stored.
    if (item && item->isSelected()) return item->data(kIdRole).toLongLong();
  }
  return 0;
}

void ContactsDialog::Select(int64_t id) {
  table_->clearSelection();
  // For id 0 the loop does not run, which leaves the selection cleared.
  for (int row = 0; id != 0 && row < table_->rowCount(); ++row) {
    if (table_->item(row, kName)->data(kIdRole).toLongLong() == id) {
      table_->selectRow(row);
      table_->scrollToItem(table_->item(row, kName));
    }
  }
}

void ContactsDialog::UpdateButtons() {
  const bool any = SelectedId() != 0;
  edit_->setEnabled(any);
  remove_->setEnabled(any);
}

bool ContactsDialog::AddContact(const Contact& contact) {
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  // Without a log the id is 0 as well, and `error` then holds the reason from opening it, so one
  // test covers both failures.
  const int64_t id = log ? ContactBook(*log).Add(contact, error) : 0;
  if (id == 0) {
    Tell("无法添加联系人：" + error);
    return false;
  }
  Refresh();
  // Refresh has just restored the earlier selection; this moves it to the new contact.
  Select(id);
  return true;
}

bool ContactsDialog::EditContact(const Contact& contact) {
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  if (!log || !ContactBook(*log).Edit(contact, error)) {
    Tell("无法保存联系人：" + error);
    // A failed edit may mean the contact was removed elsewhere meanwhile, so the table is read
    // again to show what is really stored.
    Refresh();
    return false;
  }
  Refresh();
  Select(contact.id);
  return true;
}

bool ContactsDialog::RemoveContact(int64_t id) {
  std::string error;
  std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error);
  // When the log did not open, Remove is not called and the message shows the reason from opening
  // it.
  const bool removed = log && ContactBook(*log).Remove(id, error);
  if (!removed) Tell("无法删除联系人：" + error);
  Refresh();
  return removed;
}

std::string ContactsDialog::ImportFile(const std::string& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  ImportReport report;
  // Declared in the condition, the log is closed at the end of this if, before Refresh opens the
  // same file again.
  if (std::unique_ptr<SendLog> log = SendLog::Open(logPath_, error)) {
    ContactBook book(*log);
    report = ImportContacts(book, path);
  } else {
    report.error = error;
  }
  // Back before the summary box, which waits for the user.
  QApplication::restoreOverrideCursor();
  const std::string summary = ImportSummary(report);
  // Comes before the message so that the imported contacts are already in the table while the box
  // waits.
  Refresh();
  Tell(summary);
  return summary;
}

void ContactsDialog::OnAdd() {
  // An empty contact has id 0, which gives the dialog its title for adding.
  ContactEditDialog dialog(Contact{}, this);
  if (dialog.exec() == QDialog::Accepted) AddContact(dialog.Result());
}

void ContactsDialog::OnEdit() {
  const int64_t id = SelectedId();
  // With nothing selected the id is 0 and matches no stored contact, so no dialog opens; a double
  // click gets here without the button's enabled state being asked.
  for (const Contact& contact : listed_) {
    if (contact.id != id) continue;
    ContactEditDialog dialog(contact, this);
    if (dialog.exec() == QDialog::Accepted) EditContact(dialog.Result());
    // The loop must not go on: EditContact calls Refresh, which replaces listed_ and leaves
    // `contact` and the loop's iterators dangling.
    return;
  }
}

void ContactsDialog::OnRemove() {
  const int64_t id = SelectedId();
  for (const Contact& contact : listed_) {
    if (contact.id != id) continue;
    const QString question =
        QStringLiteral("从通讯录中删除“%1”吗？").arg(QString::fromStdString(contact.name));
    // No is the default button, so pressing Enter does not delete.
    if (QMessageBox::question(this, QString::fromUtf8(kCaption), question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes) {
      RemoveContact(id);
    }
    // As in OnEdit, listed_ may have been replaced by now, so the loop has to end here.
    return;
  }
}

void ContactsDialog::OnImport() {
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("导入联系人"), QString(),
      QStringLiteral("通讯录文件 (*.vcf *.vcard *.csv *.txt);;所有文件 (*)"), nullptr,
      QFileDialog::DontUseNativeDialog);
  // The path is empty when the user cancels the file dialog.
  if (!path.isEmpty()) ImportFile(path.toStdString());
}

void RunContactsDialog(QWidget* owner) {
  const std::string path = DefaultSendLogPath();
  std::string error;
  {
    // The inner block closes this log before the dialog opens the file for itself.
    std::unique_ptr<SendLog> log = SendLog::Open(path, error);
    if (!log) {
      platform::ShowMessage("无法打开通讯录：" + error, kCaption, platform::MessageIcon::None,
                            true);
      return;
    }
    // Told here because Refresh opens the log without looking at its notice.
    if (!log->Notice().empty()) {
      platform::ShowMessage(log->Notice(), kCaption, platform::MessageIcon::None, true);
    }
  }
  ContactsDialog dialog(path, owner);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  dialog.exec();
}

}  // namespace sending
