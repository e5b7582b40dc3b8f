#pragma once
#include <functional>

#include "platform/unowned_dialog_anchor_ui.h"

class QDialog;

namespace platform {

// Runs a dialog that belongs to no window (a message box or the send dialog asked for by a
// worker or by the job listener) and returns its result. The dialog is created and shown on the
// UI thread, not modal: the main window stays usable while the caller waits.
// - From another thread: the UI thread only creates and shows the dialog and goes on; the
//   calling thread waits until the dialog finishes.
// - From the UI thread: a local event loop runs until the dialog finishes.
// `create` runs on the UI thread and returns a new dialog without parent; it is deleted after it
// finished. Returns 0 when there is no application, or when the dialog was closed by
// CloseUnownedDialogs().
int RunUnownedDialog(std::function<QDialog*()> create);

// Rejects every dialog RunUnownedDialog shows now, so no caller waits for a window that will
// never be answered (the program is ending). UI thread only.
void CloseUnownedDialogs();

}  // namespace platform
