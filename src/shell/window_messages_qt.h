#pragma once
#include <QEvent>

namespace shell {

// The custom window messages (1066, 1524-1527) travel as posted QEvents whose type is the
// message number. RegisterWindowMessages reserves those numbers with Qt once per process and
// aborts when one is already taken, since two meanings for one number would misroute events.
void RegisterWindowMessages();

// A custom message that carries one value (MSG_TRAY carries the tray activation reason).
class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(int message, int param) : QEvent(QEvent::Type(message)), param_(param) {}
  int Param() const { return param_; }

 private:
  int param_;
};

}  // namespace shell
