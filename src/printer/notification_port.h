#pragma once
#include <string>

#include "printer/backend_status.h"

namespace printer {

// The registry files the port is read from for a user whose home is `home`: the machine-wide
// file and the user's own (~/.config/varnel/registry.ini; CUPS does not pass the user's
// XDG_CONFIG_HOME). A key in the user's file wins, as it does for the editor.
std::string MachineRegistryFile();
std::string UserRegistryFile(const std::string& home);

// Decodes the value's text as the editor does (blanks and a sign allowed around the number, the
// low 16 bits used, 0 or an empty value meaning 4567), but text that is not a number is an
// error here: the editor would quietly listen elsewhere and the job would never arrive.
Outcome PortFromText(const std::string& text, int& port);

// Reads the port with the rights of the calling process, writing nothing: a missing key or
// value gives 4567.
Outcome ReadNotificationPort(const std::string& machineFile, const std::string& userFile,
                             int& port);

}  // namespace printer
