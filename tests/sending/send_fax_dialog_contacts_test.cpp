// The send dialog's recipients box with the address book, on the offscreen platform: typing
// completes each recipient from the contacts and the recipients used before, a name typed alone
// is shown as its number before anything is sent, and a name that is no contact is refused.
#include <QAbstractItemView>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "send_fax_dialog_fixture.h"
#include "sending/recipient_completer.h"
#include "sending/send_fax_dialog.h"

namespace {

using sending::SendFaxDialog;

sending::RecipientBook Book() {
  sending::RecipientBook book;
  book.contacts = {{1, "张三", "华北贸易", "0101", ""},
                   {2, "张三丰", "", "0202", ""},
                   {3, "Alice", "", "0303", ""}};
  book.used = {"0909", "0101", "bob@example.test"};  // newest first; 0101 is 张三's
  return book;
}

class SendDialogContactsTest : public sendtest::SendUiTest {
 protected:
  // The choices the popup offers now, top to bottom; empty when it is hidden.
  static QStringList Offered(QCompleter* completer) {
    QStringList offered;
    if (!completer->popup()->isVisible()) return offered;
    QAbstractItemModel* model = completer->completionModel();
    for (int row = 0; row < model->rowCount(); ++row) {
      offered << model->index(row, 0).data().toString();
    }
    return offered;
  }
  // Chinese comes through the input method, as a committed string.
  static void Commit(QLineEdit* edit, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
  }
  // Picks the offered choice `row` with the keyboard, as a user would.
  static void Pick(QCompleter* completer, int row) {
    QAbstractItemView* popup = completer->popup();
    for (int i = 0; i <= row; ++i) QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  }
};

TEST_F(SendDialogContactsTest, EachRecipientCompletesFromContactsAndEarlierRecipients) {
  SendFaxDialog dialog("", attachment_);
  dialog.SetRecipientBook(Book());
  dialog.show();
  QLineEdit* edit = dialog.RecipientsEdit();
  edit->setFocus();
  ASSERT_NE(dialog.Completer(), nullptr);
  QCompleter* completer = dialog.Completer()->Completer();

  // A name's first letters.
  Commit(edit, "张");
  EXPECT_EQ(Offered(completer), (QStringList{"张三 <0101>", "张三丰 <0202>"}));
  Pick(completer, 1);
  EXPECT_EQ(edit->text(), "张三丰 <0202>, ");
  EXPECT_FALSE(completer->popup()->isVisible());
  EXPECT_TRUE(dialog.isVisible());  // picking is not sending

  // After the comma, the next recipient on its own: a number used before, by its digits.
  QTest::keyClicks(edit, "09");
  EXPECT_EQ(Offered(completer), QStringList{"0909"});
  Pick(completer, 0);
  EXPECT_EQ(edit->text(), "张三丰 <0202>, 0909, ");

  // A contact by its number's digits, a name in another case; an earlier number that is a
  // contact's is offered once, as the contact.
  QTest::keyClicks(edit, "010");
  EXPECT_EQ(Offered(completer), QStringList{"张三 <0101>"});
  QTest::keyClick(edit, Qt::Key_Escape);
  for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "ali");
  EXPECT_EQ(Offered(completer), QStringList{"Alice <0303>"});
  Pick(completer, 0);
  EXPECT_EQ(edit->text(), "张三丰 <0202>, 0909, Alice <0303>, ");
  QTest::keyClicks(edit, "BOB");
  EXPECT_EQ(Offered(completer), QStringList{"bob@example.test"});
  Pick(completer, 0);

  // What is sent: the numbers between the brackets, with nothing to confirm (all were seen).
  dialog.SendButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(dialog.Texts().recipients, "0202,0909,0303,bob@example.test");
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(SendDialogContactsTest, ANameTypedAloneIsShownAsItsNumberBeforeItIsSent) {
  SendFaxDialog dialog("", attachment_);
  dialog.SetRecipientBook(Book());
  dialog.show();
  dialog.RecipientsEdit()->setText("张三, 0505");
  dialog.SendButton()->click();
  // Not sent yet: the box shows the number, and the user is told to look.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.RecipientsEdit()->text(), "张三 <0101>, 0505");
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("张三 <0101>"), std::string::npos) << messages_.Texts()[0];
  // The second 发送 sends to the numbers.
  dialog.SendButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Texts().recipients, "0101,0505");
}

TEST_F(SendDialogContactsTest, AnUnknownOrAmbiguousNameIsRefusedByName) {
  const struct {
    const char* typed;
    const char* said;
  } cases[] = {
      {"0101, 王五", "接收人无效：王五"},
      {"张", "接收人无效：张（请写联系人的全名：张三（华北贸易）、张三丰）"},
  };
  for (const auto& c : cases) {
    messages_.Clear();
    SendFaxDialog dialog("", attachment_);
    dialog.SetRecipientBook(Book());
    dialog.show();
    dialog.RecipientsEdit()->setText(QString::fromUtf8(c.typed));
    dialog.SendButton()->click();
    EXPECT_TRUE(dialog.isVisible()) << c.typed;
    EXPECT_EQ(dialog.RecipientsEdit()->text(), QString::fromUtf8(c.typed));  // left as typed
    ASSERT_EQ(messages_.Texts().size(), 1u) << c.typed;
    EXPECT_NE(messages_.Texts()[0].find(c.said), std::string::npos) << messages_.Texts()[0];
  }
}

}  // namespace
