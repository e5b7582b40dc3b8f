#pragma once

namespace intake {

// Reads the port from the registry. Creates the key, and the value as "4567", when missing (and
// returns 4567). For an existing value: 0 when its text is empty, else the decimal number at its
// start (leading blanks and a sign allowed, no digits give 0); a value of 20 bytes or more is
// written over with "4567". When the key can be neither opened nor created, shows "Can not open
// registry kevport|ALL_ACCESS|READ" (caption "Brimcor GetSPort Error", no owner) and returns 0.
int GetSPort();

// GetSPort()'s low 16 bits; 4567 when these are 0.
int NotificationPort();

}  // namespace intake
