#pragma once
class QWidget;

namespace platform {

// Installs the handler that shows message boxes with QMessageBox on the UI thread. Owned boxes
// are modal to `owner`. Boxes without owner are modal to nothing: the main window stays usable
// while the caller waits (RunUnownedDialog). Every call returns when the user closed its box.
// `owner` also becomes the window that dialogs without owner are kept above
// (SetUnownedDialogAnchor).
void InstallWidgetMessageHandler(QWidget* owner);

}  // namespace platform
