#pragma once
#include <string>

namespace platform {

// The folder of the running executable, without a trailing slash. On failure shows
// "获取exe文件路径出错,错误码：<errno>" (caption "Error") and returns "".
std::string ExecutableFolder();

// The program folder for an executable that lies in `exeFolder`: VARNEL_PROGRAM_FOLDER when
// set (tests, and installs that want their files elsewhere); else `exeFolder` when this user may
// create files in it; else UserDataFolder() (an installed copy in a read-only bin/), created
// private (0700). Without a trailing slash. On failure returns "" with the reason in `error`.
std::string ChooseProgramFolder(const std::string& exeFolder, std::string& error);

// ChooseProgramFolder(ExecutableFolder()): the folder of the account file, "output.tif", the
// temporary files and settings.ini. On failure the reason is shown (caption "Error") and ""
// returned.
std::string GetProgramFolder();

// GetProgramFolder() + "/" + name.
std::string ProgramFile(const std::string& name);

}  // namespace platform
