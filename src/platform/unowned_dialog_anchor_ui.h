#pragma once
class QDialog;
class QWidget;

namespace platform {

// The program's main window. Dialogs without owner are kept above it by the window manager:
// they are transient for it there, though not its children, so they block nothing and outlive
// it. They come up in front of it and stay in front, also when it is shown after them (at the
// start, or back from the tray). nullptr: no such window, the dialogs stand alone. UI thread.
void SetUnownedDialogAnchor(QWidget* window);

// Makes `dialog` (a top-level without parent, not shown yet) transient for the anchor at the
// window system. Without it, Qt on X11 makes such a dialog transient for a hidden window of its
// own, which a window manager takes as transient for nothing and stacks under the main window.
void KeepAboveAnchor(QDialog* dialog);

}  // namespace platform
