// The send dialog's 文档增强 box: shown only when the fax can be made again, ticked as offered,
// and a change makes the fax again off the UI thread while the buttons wait; and the office fax
// server's box (经服务器), shown when a server queue is named.
#include <QCheckBox>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "send_fax_dialog_fixture.h"
#include "sending/send_fax_dialog.h"

namespace {

using sending::SendFaxDialog;

class SendFaxCleanTest : public sendtest::SendUiTest {};

TEST_F(SendFaxCleanTest, TheBoxIsShownOnlyWhenOffered) {
  SendFaxDialog plain("1", attachment_);
  EXPECT_EQ(plain.CleanBox(), nullptr);
  EXPECT_EQ(plain.findChild<QCheckBox*>(QStringLiteral("cleanBox")), nullptr);
  for (bool clean : {false, true}) {
    SendFaxDialog dialog("1", attachment_);
    dialog.OfferCleaning(clean, [](bool) { return std::string(); });
    ASSERT_NE(dialog.CleanBox(), nullptr);
    EXPECT_EQ(dialog.CleanBox()->text(), QStringLiteral("文档增强"));
    EXPECT_EQ(dialog.CleanBox()->isChecked(), clean);
    dialog.show();
    dialog.SendButton()->click();
    EXPECT_EQ(dialog.Texts().clean, clean);
  }
}

TEST_F(SendFaxCleanTest, ChangingTheBoxRemakesTheFaxOffTheUiThread) {
  SendFaxDialog dialog("1", attachment_);
  const std::thread::id uiThread = std::this_thread::get_id();
  std::atomic<int> calls{0};
  std::atomic<bool> offUiThread{false};
  std::atomic<bool> asked{false};
  std::atomic<bool> release{false};
  dialog.OfferCleaning(false, [&](bool clean) {
    offUiThread = std::this_thread::get_id() != uiThread;
    asked = clean;
    ++calls;
    while (!release) std::this_thread::yield();
    return std::string();
  });
  dialog.show();
  dialog.CleanBox()->click();
  ASSERT_TRUE(sendtest::SpinUntil([&] { return calls == 1; }));
  // While the fax is made again nothing can be sent or previewed.
  EXPECT_TRUE(dialog.Remaking());
  EXPECT_FALSE(dialog.SendButton()->isEnabled());
  EXPECT_FALSE(dialog.PreviewButton()->isEnabled());
  EXPECT_TRUE(dialog.CancelButton()->isEnabled());
  release = true;
  ASSERT_TRUE(sendtest::SpinUntil([&] { return !dialog.Remaking(); }));
  EXPECT_TRUE(offUiThread);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(dialog.SendButton()->isEnabled());
  dialog.SendButton()->click();
  EXPECT_TRUE(dialog.Texts().clean);
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(SendFaxCleanTest, AFailedRemakePutsTheBoxBackAndSaysWhy) {
  SendFaxDialog dialog("1", attachment_);
  dialog.OfferCleaning(true, [](bool) { return std::string("磁盘已满"); });
  dialog.show();
  dialog.CleanBox()->click();
  ASSERT_TRUE(sendtest::SpinUntil([&] { return !dialog.Remaking(); }));
  EXPECT_TRUE(dialog.CleanBox()->isChecked());
  ASSERT_TRUE(sendtest::SpinUntil([&] { return !messages_.Texts().empty(); }));
  EXPECT_EQ(messages_.Texts().front(), "传真生成失败：磁盘已满");
  dialog.SendButton()->click();
  EXPECT_TRUE(dialog.Texts().clean);
}

}  // namespace

namespace {

// With an office fax server named, its box is offered (ticked as asked) and 发送 says whether
// the fax goes through it; without one there is no box.
TEST_F(SendFaxCleanTest, TheOfficeServerIsOfferedAsTheWayOut) {
  for (bool ticked : {true, false}) {
    SendFaxDialog dialog("1", attachment_);
    dialog.OfferServer("OfficeFax", ticked);
    ASSERT_NE(dialog.ServerBox(), nullptr);
    EXPECT_EQ(dialog.ServerBox()->text(), QStringLiteral("经服务器"));
    EXPECT_TRUE(dialog.ServerBox()->toolTip().contains(QStringLiteral("OfficeFax")));
    EXPECT_EQ(dialog.ServerBox()->isChecked(), ticked);
    dialog.show();
    dialog.SendButton()->click();
    EXPECT_EQ(dialog.Texts().viaServer, ticked);
    EXPECT_EQ(dialog.Texts().serverQueue, "OfficeFax");
  }
  SendFaxDialog plain("1", attachment_);
  EXPECT_EQ(plain.ServerBox(), nullptr);
  plain.show();
  plain.SendButton()->click();
  EXPECT_FALSE(plain.Texts().viaServer);
}

}  // namespace
