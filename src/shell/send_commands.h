#pragma once
#include <vector>

class QWidget;

#include "sending/send_log.h"
#include "sending/submit_fax.h"

namespace view {
struct AppState;
}  // namespace view

namespace shell {

// The editor's send commands; the send dialog and the progress window are those of `ui`. Rendering
// runs on a busy-form worker (the indicator stays up while the page is rendered); the account
// lookup, the send dialog and the network run off the UI thread, with the window usable meanwhile.

// Command 32831 "发送预览": without a page "请先打开图片" (提示, owned by the window); with the
// page already rendered nothing; otherwise the page is rendered as the fax (PreviewWorker) and
// shown.
void PreviewFax(view::AppState& state);

// Command 32832 "发送": without a page nothing. A rendered page is submitted as it is; otherwise
// it is rendered first (SendWorker). While another submission runs (a print job's send dialog,
// say) the command is refused with a message instead of waiting unseen.
void SendFax(view::AppState& state, const sending::SubmitInterface& ui);

// "重新发送" of the send log: each planned submission in turn on one quiet worker, through the
// account lookup and the send dialog offered the rows' recipients, with the kept copy as the
// fax. Refused with the same message as "发送" while another submission runs.
void ResendFaxes(view::AppState& state, const sending::SubmitInterface& ui,
                 std::vector<sending::ResendSubmission> submissions);

// Before the program ends: while a fax waits for a retry, asks "有传真正在等待重试……"
// (退出 / 取消, owned by `owner`). True when the program may end; the caller then gives the
// retries up (sending::CancelPendingRetries), their recipients recorded as interrupted (已中断).
bool ConfirmQuitWithRetries(QWidget* owner);

}  // namespace shell
