#pragma once
#include <QLineEdit>
#include <string>

#include "account/account_file.h"
#include "platform/dialog_controls_ui.h"

// What the login and settings dialogs share: the controls of the program's dialogs and the
// account file's field size.
namespace account {

using platform::DialogRect;
using platform::MakeButton;
using platform::MakeEdit;

// A box's text as a 100-byte field holds it: at most 99 bytes in GBK.
inline std::string FieldText(const QLineEdit* edit) {
  return platform::FieldText(edit, kFieldBytes - 1);
}

}  // namespace account
