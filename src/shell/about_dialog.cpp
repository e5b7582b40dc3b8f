/*
 * Builds the fixed-size About box, runs it modally and answers the update command. The box is one
 * grid: icon at the left, text lines in the middle, OK button at the right. The dialog lives on
 * the stack while it runs, and its child widgets are freed with it. The update check shares
 * nothing with the dialog.
 */
#include "shell/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "platform/message_box.h"
#include "platform/wexlib/wexlib.h"
#include "resources/strings.h"

namespace shell {

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QStringLiteral("关于"));
  setFixedSize(345, 122);  // 230 x 75 dialog units
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/artwork/icon_107.png")).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  // Must outlive the loop below, because the first entry of the array points into this string's
  // buffer.
  const std::string version = std::string(res::kTitle) + " " + res::kVersion;
  const char* lines[] = {
      version.c_str(),
      "Copyright (C) 2026 Varnel 团队",
      "整理图像，经邮件网关发传真",
      "接收传真打印机的打印任务",
  };
  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 4, 1);
  // The 4 must match the array's length and the row spans of the icon and the buttons.
  for (int row = 0; row < 4; ++row) {
    auto* label = new QLabel(QString::fromUtf8(lines[row]), this);
    label->setObjectName(QStringLiteral("aboutLine%1").arg(row));
    layout->addWidget(label, row, 1);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // OK ends exec() with Accepted; Escape ends it with Rejected.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons, 0, 2, 4, 1, Qt::AlignTop);
}

int RunAboutDialog(QWidget* owner) {
  AboutDialog dialog(owner);
  return dialog.exec();
}

void CheckForUpdate() {
  if (platform::wexupdateapp(res::kAppId) == 0) {
    platform::ShowMessage("没有可以更新的程序", "更新", platform::MessageIcon::None,
                          /*owned=*/false);
  }
}

}  // namespace shell
