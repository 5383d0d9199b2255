/*
 * Opens the library at the first lookup and resolves every function through that one handle.
 */
#include "host/shared_library.h"

#include <dlfcn.h>

namespace seglisp::host {

void* SharedLibrary::symbol(const char* function) {
  if (!m_tried) {
    // Set even if dlopen fails: later calls return null without retrying, and m_error keeps the
    // first reason.
    m_tried = true;
    m_handle = dlopen(m_name, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
      const char* why = dlerror();
      m_error = why ? why : std::string(m_name) + ": cannot be opened";
    }
  }
  if (!m_handle) return nullptr;
  void* f = dlsym(m_handle, function);
  if (!f) m_error = std::string(m_name) + ": no function " + function;
  return f;
}

}  // namespace seglisp::host
