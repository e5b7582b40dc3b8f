#pragma once
#include <string>

// A fax server's print job says whom to fax through its job options (lp -o fax-to=...). CUPS
// hands them to the backend as one text; these are read from it and checked before anything
// is converted or sent, since they come from whoever may print to the queue.

namespace printer {

struct FaxJobOptions {
  std::string to;       // fax-to: recipients, "," between them (a send dialog's line)
  std::string subject;  // fax-subject
  std::string message;  // fax-message: the text of mails to addresses
  bool cover = false;   // fax-cover=true: a cover page goes first
  std::string host;     // job-originating-host-name, as the server's CUPS recorded it
  std::string jobId;    // job-uuid
};

// Limits of the options' values, in bytes (UTF-8).
inline constexpr size_t kMaxRecipientsText = 2000;
inline constexpr int kMaxRecipients = 50;
inline constexpr size_t kMaxSubject = 200;
inline constexpr size_t kMaxMessage = 2000;

// Reads `options` (CUPS's option text, argv[5]) into `out`. False with the reason in `error`
// (the program's words, naming the option) when fax-to is missing or empty; a value is not
// valid UTF-8, holds a control character (a line break, a tab, ...) or is too long; fax-to
// names more than kMaxRecipients recipients; fax-cover is not a yes/no word; or an option
// starting with "fax-" is none of these (a mistyped name would otherwise be ignored).
bool ReadFaxJobOptions(const std::string& options, FaxJobOptions& out, std::string& error);

}  // namespace printer
