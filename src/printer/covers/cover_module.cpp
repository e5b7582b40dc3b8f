// libvarnel_covers.so: the cover drawing of the fax server's backend, loaded only for a job
// that asks for a cover page (printer/cover_loader.h), so that the other jobs start without Qt
// Gui and OpenCV.
#include <QGuiApplication>
#include <memory>

#include "sending/cover_faxes.h"

namespace {

std::unique_ptr<sending::CoverFaxSet> Make(const std::string& attachment,
                                           const std::vector<sending::CoverRecipient>& recipients,
                                           const std::string& username, const std::string& subject,
                                           const std::string& message, std::string& error) {
  // Qt draws text only with an application object: one for the drawing, gone when the covers
  // are made (a process ending with it would leave its font configuration behind).
  const std::unique_ptr<QGuiApplication> application = sending::StartWindowlessTextRendering();
  return sending::MakeCoverFaxes(attachment, recipients, username, subject, message, error);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) sending::CoverMaker VarnelCoverMaker() {
  return &Make;
}
