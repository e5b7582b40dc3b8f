// The words for a followed job's states, apart from office_queue.cpp: a submission names the
// state of a job without needing libcups itself.
#include "sending/office_queue.h"

namespace sending {

bool IsFinalState(QueueJobState state) {
  return state == QueueJobState::Canceled || state == QueueJobState::Aborted ||
         state == QueueJobState::Completed || state == QueueJobState::Lost;
}

const char* QueueStateText(QueueJobState state) {
  switch (state) {
    case QueueJobState::Pending:
      return "等待中";
    case QueueJobState::Held:
      return "已暂停";
    case QueueJobState::Processing:
      return "正在发送";
    case QueueJobState::Stopped:
      return "已停止";
    case QueueJobState::Canceled:
      return "已取消";
    case QueueJobState::Aborted:
      return "发送失败";
    case QueueJobState::Completed:
      return "已提交";
    case QueueJobState::Lost:
      return "无法查询";
  }
  return "";
}

}  // namespace sending
