#pragma once

namespace intake {

// Print jobs wait here until the program has a service account: a job offered before the
// start-up login check (or the login dialog it opens) has stored an account would go to an
// empty gateway. Open unless the editor closes it, so the command line and the printer's
// server mode never wait.

// An account is stored: held jobs go on, in their order. Safe from any thread.
void OpenAccountGate();

// No account (yet): jobs wait from their next turn on. Safe from any thread.
void CloseAccountGate();

bool AccountGateOpen();

// Returns true once the gate is open (at once when it is), false as soon as one of the
// descriptors (-1 for none) becomes readable first. Reads none of them.
bool WaitForAccountGate(int cancelFd, int otherCancelFd = -1);

}  // namespace intake
