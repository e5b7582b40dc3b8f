#pragma once

namespace platform {

// How many times the program closed the dialogs shown without owner before the user answered
// them (CloseUnownedDialogs at the program's end). A caller that reads it before and after
// waiting for such a dialog can tell a program end from the user's own "取消".
int UnansweredDialogCloses();

// Counts one such close (CloseUnownedDialogs, when it closed a dialog).
void CountUnansweredDialogClose();

}  // namespace platform
