/*
 * Shows the four text fields of one contact and hands back a checked copy of it. The constructor
 * fills the fields from the contact it is given; accept() reads them back, runs CheckContact and
 * closes the dialog only when no reason comes back. Storing is left to the caller, which runs the
 * dialog and takes Result() once it was accepted.
 */
#include "sending/contact_edit_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/message_box.h"

namespace sending {

ContactEditDialog::ContactEditDialog(const Contact& contact, QWidget* parent)
    : QDialog(parent), contact_(contact) {
  setWindowTitle(contact.id == 0 ? QStringLiteral("添加联系人") : QStringLiteral("编辑联系人"));
  auto* form = new QFormLayout(this);
  auto field = [this, form](const char* label, const std::string& text, const char* name) {
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMinimumWidth(260);
    form->addRow(QString::fromUtf8(label), edit);
    return edit;
  };
  name_ = field("名称：", contact.name, "contactName");
  company_ = field("公司：", contact.company, "contactCompany");
  fax_ = field("传真号码：", contact.fax, "contactFax");
  email_ = field("电子邮件：", contact.email, "contactEmail");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &ContactEditDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ContactEditDialog::reject);
  form->addRow(buttons);
  name_->setFocus();
}

void ContactEditDialog::accept() {
  // Starting from contact_ keeps the id, and working on a copy lets CheckContact trim and rewrite
  // fields while a refused attempt leaves Result() as it was.
  Contact checked = contact_;
  checked.name = name_->text().toStdString();
  checked.company = company_->text().toStdString();
  checked.fax = fax_->text().toStdString();
  checked.email = email_->text().toStdString();
  const std::string why = CheckContact(checked);
  if (!why.empty()) {
    platform::ShowMessage(why, "提示", platform::MessageIcon::None, true);
    // Leaving without QDialog::accept() keeps the typed text on screen to be corrected.
    return;
  }
  contact_ = checked;
  QDialog::accept();
}

}  // namespace sending
