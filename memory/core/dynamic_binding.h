// A dynamic binding of a built-in symbol held by a C++ scope.
#pragma once
#include "memory/arg_stack.h"

namespace seglisp {

// Binds a built-in symbol for the lifetime of the object (saved value in a stack slot),
// restoring it also when a throw unwinds through.
class DynamicBinding {
 public:
  DynamicBinding(Ptr symbol, Ptr v);
  ~DynamicBinding();
  DynamicBinding(const DynamicBinding&) = delete;
  DynamicBinding& operator=(const DynamicBinding&) = delete;

 private:
  Ptr m_symbol;
  uint16_t m_slot;
};

}  // namespace seglisp
