// Fax numbers written with a leading "+": which gateway setting allows them.
#include <strings.h>

#include "platform/settings.h"
#include "sending/recipients.h"

namespace sending {

InternationalNumbers InternationalNumbersFor(const std::string& username) {
  InternationalNumbers numbers;
  const size_t at = username.find('@');
  const std::string domain = at == std::string::npos ? "" : username.substr(at);
  const std::vector<platform::GatewayRow>& rows = platform::GetSettings().gateways;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!domain.empty() && strcasecmp(rows[i].domain.c_str(), domain.c_str()) == 0) {
      numbers.allowed = rows[i].allowInternational;
      // Section numbers start at 1 and the vector at 0: rows[0] is [gateway1].
      numbers.setting =
          "程序文件夹中 settings.ini 的 [gateway" + std::to_string(i + 1) + "] international=1";
      return numbers;
    }
  }
  // No row for the domain: such numbers are off until one is added.
  numbers.setting = "程序文件夹中 settings.ini 的网关行 [gateway" +
                    std::to_string(rows.size() + 1) + "]（domain=" + domain + "）international=1";
  return numbers;
}

std::string InternationalNumberRefusal(const std::string& token, const std::string& username) {
  if (token.empty() || token.front() != '+') return "";
  // Asked with international numbers allowed: a token refused even then has another fault, which
  // the setting would not cure, so the caller keeps that reason.
  if (ClassifyRecipient(token, true).kind == Recipient::Kind::Refused) return "";
  const InternationalNumbers numbers = InternationalNumbersFor(username);
  if (numbers.allowed) return "";
  return "网关未开启以 + 开头的国际号码，需设置 " + numbers.setting;
}

RecipientsReading ReadRecipients(std::string_view line, const std::string& username) {
  RecipientsReading reading;
  const bool international = InternationalNumbersFor(username).allowed;
  for (const std::string& token : SplitRecipients(line)) {
    Recipient recipient = ClassifyRecipient(token, international);
    if (recipient.kind == Recipient::Kind::Refused) {
      // One refused token refuses the whole line, so recipients read before it are dropped. The
      // missing setting, when that is the cause, takes the place of the classifier's reason.
      const std::string setting = InternationalNumberRefusal(token, username);
      reading.refusal = RefusalMessage(token, setting.empty() ? recipient.reason : setting);
      reading.recipients.clear();
      return reading;
    }
    reading.recipients.push_back(std::move(recipient));
  }
  return reading;
}

}  // namespace sending
