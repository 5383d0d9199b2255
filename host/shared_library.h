// Libraries that only some runs need (the processor for user code, the PNG encoder),
// opened at their first use instead of at every start of the program.
#pragma once
#include <string>

namespace seglisp::host {

// A shared library by its file name (its soname, looked up as the dynamic linker looks
// up libraries), opened once and kept open. `symbol` finds a function in it; null, with
// the reason in error(), when the library or the function is missing.
class SharedLibrary {
 public:
  explicit SharedLibrary(const char* name) : m_name(name) {}
  void* symbol(const char* function);
  const std::string& error() const { return m_error; }

  // Fills a function pointer of the library's own type; false when it is missing.
  template <typename F>
  bool bind(F*& out, const char* function) {
    out = reinterpret_cast<F*>(symbol(function));
    return out != nullptr;
  }

 private:
  const char* m_name;
  void* m_handle = nullptr;
  bool m_tried = false;
  std::string m_error;
};

}  // namespace seglisp::host
