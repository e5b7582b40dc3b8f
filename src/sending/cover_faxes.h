#pragma once
#include <string>
#include <vector>

#include "sending/cover_page.h"
#include "sending/cover_source.h"

// The faxes a submission sends when a cover page goes before the document: the document's
// pages are copied bit for bit behind a cover made for its recipients.

namespace sending {

// The parts of a cover that are the same for every recipient: the sender (settings.ini's
// [cover] name, else `username`) with the [cover] company, phone, fax and logo, today's date,
// and the subject and message typed.
CoverPage CoverFromSettings(const std::string& username, const std::string& subject,
                            const std::string& message);

// Owns the faxes it makes, in a private temporary folder removed with it.
class CoverFaxes : public CoverFaxSet {
 public:
  CoverFaxes() = default;
  ~CoverFaxes() override;
  CoverFaxes(const CoverFaxes&) = delete;
  CoverFaxes& operator=(const CoverFaxes&) = delete;

  // Makes the fax TIFF `attachment` with a cover page before its first page, N + 1 pages in
  // all, the cover the size of the first page: one fax for all `recipients` when their names
  // are the same (its cover names every address), else one per recipient naming it alone.
  // Each fax has the attachment's file name, so the gateway sees the same name. `common` gives
  // the rest of the cover. False with the reason in Error(); Note() says what was left out
  // (a logo that cannot be read) without stopping.
  bool Make(const std::string& attachment, const std::vector<CoverRecipient>& recipients,
            const CoverPage& common);

  // The fax for recipient `index` of Make's list.
  const std::string& For(size_t index) const override { return forRecipient_.at(index); }
  // How many different faxes were made.
  size_t Count() const { return made_; }
  const std::string& Error() const { return error_; }
  const std::string& Note() const override { return note_; }

 private:
  std::string folder_;
  std::vector<std::string> forRecipient_;
  size_t made_ = 0;
  std::string error_;
  std::string note_;
};

// The CoverMaker of a program that draws its covers itself: CoverFaxes made in this process
// (a QGuiApplication must exist, cover_page.h).
std::unique_ptr<CoverFaxSet> MakeCoverFaxes(const std::string& attachment,
                                            const std::vector<CoverRecipient>& recipients,
                                            const std::string& username, const std::string& subject,
                                            const std::string& message, std::string& error);

}  // namespace sending
