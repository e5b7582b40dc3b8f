#include "shell/command_table.h"

namespace shell {

void CommandTable::Set(int command, Handler handler) { handlers_[command] = std::move(handler); }

bool CommandTable::Has(int command) const { return handlers_.count(command) != 0; }

bool CommandTable::Run(int command) const {
  auto found = handlers_.find(command);
  if (found == handlers_.end()) return false;
  // A copy, so that a handler may replace table entries while it runs.
  Handler handler = found->second;
  if (handler) handler();
  return true;
}

std::vector<int> CommandTable::Commands() const {
  std::vector<int> numbers;
  numbers.reserve(handlers_.size());
  for (const auto& [number, handler] : handlers_) numbers.push_back(number);
  return numbers;
}

}  // namespace shell
