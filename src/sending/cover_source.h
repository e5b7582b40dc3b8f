#pragma once
#include <memory>
#include <string>
#include <vector>

// How a submission gets the faxes with a cover page without drawing them itself: the drawing
// needs Qt Gui and OpenCV, which the fax server's backend loads only for a job that asks for a
// cover (printer/cover_loader.h). The editor and varnel-fax draw in-process (cover_faxes.h).

namespace sending {

struct CoverRecipient {
  std::string name;     // "" when only the address is known
  std::string address;  // the fax number or mail address the message goes to
};

// The faxes made, each a document with a cover before its first page; they go with the set.
class CoverFaxSet {
 public:
  virtual ~CoverFaxSet() = default;
  // The fax for recipient `index` of the list they were made for.
  virtual const std::string& For(size_t index) const = 0;
  // What the covers left out (a logo that cannot be read), "" when nothing.
  virtual const std::string& Note() const = 0;
};

// Makes the faxes of the fax TIFF `attachment` for `recipients` with a cover page from the
// settings' [cover] sender (else `username`), `subject` and `message` (CoverFaxes::Make says
// how); null with the reason in `error`.
using CoverMaker = std::unique_ptr<CoverFaxSet> (*)(const std::string& attachment,
                                                    const std::vector<CoverRecipient>& recipients,
                                                    const std::string& username,
                                                    const std::string& subject,
                                                    const std::string& message, std::string& error);

}  // namespace sending
