#pragma once
#include <string>

namespace intake {

// Refused notifications (junk datagrams, paths outside the job folder, stop requests without
// the listener's token) are reported without holding up the listener: each goes to the
// application log at once, and the user gets one message box (caption "错误", no owner) per
// burst from a thread of its own. A burst is what arrives until the notifications have been
// quiet for a moment; refusals that come while a box is open are collected for the next one.
// A lone refusal shows its own text and caption; a burst says how many there were, and the
// last one.
void ReportRefusal(const std::string& text, const std::string& caption = "错误");

// Waits until every refusal reported so far has been shown and its box closed.
void FlushRefusalNotices();

}  // namespace intake
