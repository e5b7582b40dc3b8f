// 通讯录 on the offscreen platform, on a real log file: adding through its own edit dialog (and
// a refusal that keeps the dialog open), editing, removing after the question, importing a file
// with the report, and a contact that another window removed meanwhile.
#include "sending/contacts_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "send_fax_dialog_fixture.h"
#include "sending/contact_edit_dialog.h"
#include "sending/send_log_fixture.h"
#include "support/message_recorder.h"

namespace {

using sending::Contact;
using sending::ContactsDialog;
using sendlog_test::WriteBytes;

// The fixture joins the log file that SendLogTest provides with a message recorder, so a test can
// compare what the table lists with what the dialog told the user.
class ContactsDialogTest : public SendLogTest {
 protected:
  // Joins the cells of a row with "|" in column order, so a contact without company and email
  // reads "Alice||0303|". Each item is used without a null check: the dialog has to fill empty
  // cells too.
  std::vector<std::string> Rows(const ContactsDialog& dialog) {
    std::vector<std::string> rows;
    QTableWidget* table = dialog.Table();
    for (int row = 0; row < table->rowCount(); ++row) {
      std::string line;
      for (int column = 0; column < table->columnCount(); ++column) {
        line += (column ? "|" : "") + table->item(row, column)->text().toStdString();
      }
      rows.push_back(line);
    }
    return rows;
  }
  MessageRecorder messages_;
};

// Runs `answer` on the first modal dialog of type T once it shows.
template <typename T>
void WhenShown(std::function<void(T*)> answer) {
  // Must be called before the click that opens the dialog. That click returns only when the modal
  // dialog has closed, so the answer has to come from a timer that fires in the dialog's own event
  // loop.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    // Null when no modal window is up or it is of another type; the next tick looks again.
    auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the answer runs, because an answer may open an event loop of its own and a
    // further tick would call it twice. The timer is deleted later, as this code still runs inside
    // its signal.
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  timer->start();
}

TEST_F(ContactsDialogTest, AddsThroughItsEditDialogWhichRefusesABadNumberFirst) {
  ContactsDialog dialog(logPath_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "通讯录");
  EXPECT_FALSE(dialog.EditButton()->isEnabled());  // nothing selected
  int shown = 0;
  WhenShown<sending::ContactEditDialog>([&shown](sending::ContactEditDialog* edit) {
    ++shown;
    EXPECT_EQ(edit->windowTitle(), "添加联系人");
    edit->NameEdit()->setText("张三");
    edit->CompanyEdit()->setText("华北贸易");
    edit->FaxEdit()->setText("010-12ab");
    edit->accept();  // refused: stays open
    EXPECT_TRUE(edit->isVisible());
    edit->FaxEdit()->setText("010-1234");
    edit->accept();
  });
  dialog.AddButton()->click();
  // One run of the answer covers both attempts: the refused number and its correction went through
  // the same dialog.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"传真号码无效：010-12ab"});
  // The dash is dropped on storing, so 010-1234 is listed as 0101234; the empty email leaves the
  // "|" at the end.
  EXPECT_EQ(Rows(dialog), std::vector<std::string>{"张三|华北贸易|0101234|"});
  EXPECT_NE(dialog.SelectedId(), 0);  // the new contact is selected
  EXPECT_TRUE(dialog.EditButton()->isEnabled());
}

TEST_F(ContactsDialogTest, EditsAndRemovesAfterAsking) {
  ContactsDialog dialog(logPath_);
  dialog.show();
  // Id 0 marks a contact that is not in the book yet. AddContact takes it directly, without the
  // edit dialog.
  ASSERT_TRUE(dialog.AddContact({0, "李四", "", "0202", ""}));
  ASSERT_TRUE(dialog.AddContact({0, "Alice", "", "0303", ""}));
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"Alice||0303|", "李四||0202|"}));

  // Index 1 because the list goes by name and not by time of adding. The copy keeps the id for the
  // steps below.
  Contact li = dialog.Listed()[1];
  dialog.Select(li.id);
  WhenShown<sending::ContactEditDialog>([](sending::ContactEditDialog* edit) {
    EXPECT_EQ(edit->NameEdit()->text(), "李四");
    edit->EmailEdit()->setText("ls@example.test");
    edit->accept();
  });
  dialog.EditButton()->click();
  EXPECT_EQ(Rows(dialog)[1], "李四||0202|ls@example.test");

  // "No" keeps it, "Yes" removes it.
  for (QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
    // Selected anew in each pass, as the button acts on the selected contact. The second pass also
    // relies on "No" having kept the row, or there would be nothing to ask about.
    dialog.Select(li.id);
    WhenShown<QMessageBox>([button](QMessageBox* box) {
      EXPECT_NE(box->text().indexOf("李四"), -1);
      box->button(button)->click();
    });
    dialog.RemoveButton()->click();
  }
  EXPECT_EQ(Rows(dialog), std::vector<std::string>{"Alice||0303|"});

  // Removed meanwhile by another window: said so, and the list is read again.
  const int64_t alice = dialog.Listed()[0].id;
  {
    std::string error;
    // The other window's log is a second handle on the same file, closed at the end of this block
    // before the dialog tries its edit.
    auto log = sending::SendLog::Open(logPath_, error);
    ASSERT_TRUE(log) << error;
    ASSERT_TRUE(sending::ContactBook(*log).Remove(alice, error)) << error;
  }
  // Drops earlier messages so that the count below covers the failed edit alone.
  messages_.Clear();
  EXPECT_FALSE(dialog.EditContact({alice, "Alice", "", "0304", ""}));
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("没有这个联系人"), std::string::npos);
  EXPECT_TRUE(Rows(dialog).empty());
}

TEST_F(ContactsDialogTest, ImportListsTheNewContactsAndReportsTheSkippedOnes) {
  ContactsDialog dialog(logPath_);
  dialog.show();
  const std::string file = dataHome_ + "/two.vcf";
  WriteBytes(file,
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nTEL;TYPE=FAX:0101\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=CELL:138\r\nEND:VCARD\r\n");
  const std::string report = dialog.ImportFile(file);
  // The second card has only a mobile number, so it is counted as skipped and named by its place
  // in the file and its name.
  EXPECT_EQ(report, "已导入 1 个联系人。\n跳过 1 个：\n第 2 张名片（李四）：没有传真号码");
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{report});
  EXPECT_EQ(Rows(dialog), std::vector<std::string>{"张三||0101|"});
}

}  // namespace
