// 工具 → 通讯录… opens the address book modal to the main window, in front, listing the contacts
// of the user's data folder.
#include <QApplication>
#include <QTableWidget>

#include "resources/command_ids.h"
#include "sending/contacts.h"
#include "sending/contacts_dialog.h"
#include "shell/shell_fixture.h"

TEST_F(ShellTest, ContactsCommandOpensTheAddressBookModalToTheWindow) {
  {
    std::string error;
    std::unique_ptr<sending::SendLog> log =
        sending::SendLog::Open(sending::DefaultSendLogPath(), error);
    ASSERT_TRUE(log) << error;
    ASSERT_NE(sending::ContactBook(*log).Add({0, "张三", "", "0101", ""}, error), 0) << error;
  }
  shell::MainWindow& w = Window();
  w.show();
  sending::ContactsDialog* seen = nullptr;
  QWidget* owner = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  int rows = -1;
  WhenModalAppears([&](QWidget* modal) {
    seen = dynamic_cast<sending::ContactsDialog*>(modal);
    if (seen) {
      owner = seen->parentWidget();
      modality = seen->windowModality();
      rows = seen->Table()->rowCount();
    }
    modal->close();
  });
  w.Dispatch(cmd::Contacts);  // returns when the dialog was closed
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(owner, &w);
  EXPECT_EQ(modality, Qt::WindowModal);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
