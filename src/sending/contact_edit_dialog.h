#pragma once
#include <QDialog>

#include "sending/contacts.h"

class QLineEdit;

namespace sending {

// "添加联系人" / "编辑联系人": 名称, 公司, 传真号码, 电子邮件. "确定" checks the contact
// (CheckContact) and says what is wrong instead of closing; "取消" leaves it unchanged.
class ContactEditDialog : public QDialog {
 public:
  ContactEditDialog(const Contact& contact, QWidget* parent);

  // The checked contact after "确定" (its id kept).
  const Contact& Result() const { return contact_; }

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* CompanyEdit() const { return company_; }
  QLineEdit* FaxEdit() const { return fax_; }
  QLineEdit* EmailEdit() const { return email_; }

  void accept() override;

 private:
  Contact contact_;
  QLineEdit* name_;
  QLineEdit* company_;
  QLineEdit* fax_;
  QLineEdit* email_;
};

}  // namespace sending
