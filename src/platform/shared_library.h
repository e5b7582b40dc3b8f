#pragma once
// A shared library loaded when first needed rather than linked: a program that never sends
// mail or scans then never loads libcurl or libsane with the dozens of libraries they bring.
// The callers keep the functions in a struct of pointers, filled once (a function-local
// static) and kept to the end of the process.

namespace platform {

// Opens the library (dlopen, every symbol bound at once, kept apart from the program's own
// names) and resolves symbols into function pointers. The library is never unloaded: a library
// that started threads or processes of its own, or set handlers, cannot be safely unloaded.
class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname);

  // Sets `function` to the symbol `name`; a symbol not found (or a library that did not open)
  // leaves it null and the library incomplete.
  template <typename Function>
  SharedLibrary& Resolve(const char* name, Function& function) {
    function = reinterpret_cast<Function>(Symbol(name));
    complete_ = complete_ && function != nullptr;
    return *this;
  }

  // Whether the library opened and every symbol asked for was found.
  bool Complete() const { return complete_; }

 private:
  void* Symbol(const char* name) const;

  void* handle_;
  bool complete_;
};

}  // namespace platform
