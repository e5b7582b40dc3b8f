#pragma once
#include <string>

// SIGINT, SIGTERM and SIGHUP for varnel-fax: taken by a thread of their own (they are blocked in
// every other thread), so what a signal does can be ordinary code.
//
// While converting, a signal makes CancelFd() readable: the converter is stopped, the command
// cleans up and fails. While mailing (DieOnSignal(true)) a signal removes the registered
// temporary folders and ends the process by that signal at once; the send log reads a row left
// pending by an ended process as interrupted.

namespace cli {

// Call once, before any other thread is started.
void StartSignalWatch();

// Readable once a signal arrived; -1 before StartSignalWatch.
int CancelFd();
// The signal that arrived, 0 for none.
int CaughtSignal();

void RegisterTempFolder(const std::string& path);
void UnregisterTempFolder(const std::string& path);

void DieOnSignal(bool die);

}  // namespace cli
