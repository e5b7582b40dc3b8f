#pragma once
#include <functional>
#include <map>
#include <vector>

namespace shell {

// Command number -> handler. Every command the user can give (menus, toolbar, accelerators,
// the canvas menu) is looked up here by MainWindow::Dispatch.
class CommandTable {
 public:
  using Handler = std::function<void()>;

  // Sets (or replaces) the handler of `command`.
  void Set(int command, Handler handler);
  bool Has(int command) const;
  // Runs the handler of `command`. A number that is not in the table does nothing (false).
  bool Run(int command) const;
  // The registered numbers in ascending order.
  std::vector<int> Commands() const;

 private:
  std::map<int, Handler> handlers_;
};

}  // namespace shell
