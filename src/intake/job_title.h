#pragma once
#include <string>

namespace intake {

// The title a print job carries in its document: the "%%Title:" comment of a PostScript
// file's header (what the printing program named the job), as UTF-8 on one line, at most 100
// letters. "" when there is none, for a PDF, or when the file cannot be read. Reads only the
// start of the file and never follows a symbolic link.
std::string ReadJobTitle(const std::string& path);

// What the send dialog says about a print job: its title (when known), the job file's name and
// the fax's page count, e.g. "打印任务“报告”：job7-20250101T080000.ps，共 3 页".
std::string DescribeJob(const std::string& title, const std::string& jobPath, int pages);

}  // namespace intake
