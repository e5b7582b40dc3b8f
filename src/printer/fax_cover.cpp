#include "printer/fax_cover.h"

namespace printer {

std::string AddCoverPage(bool cover, const FaxJobOptions& options, const std::string& user,
                         const std::string& faxPath, std::string& notice) {
  (void)options;
  (void)user;
  (void)faxPath;
  if (!cover) return "";
  // COVER PAGE: the cover renderer (sending::RenderCoverPage(const CoverPage&)) is called here
  // with the sender, options.to, options.subject and options.message, and its page is put in
  // front of the fax's pages. Until it is, the fax goes without one and the job says so.
  notice = "（未加封面页：本服务器尚不能生成封面页）";
  return "";
}

}  // namespace printer
