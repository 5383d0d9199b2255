#include "memory/core/dynamic_binding.h"

namespace seglisp {

DynamicBinding::DynamicBinding(Ptr symbol, Ptr v) : m_symbol(symbol), m_slot(g_stk.top) {
  push(value(symbol));
  set_value(symbol, v);
}
// The saved value's slot is dropped too, so that a binding made once per form (LOAD binds
// *TAB-EXPAND* around every READ) leaves the argument stack as it found it.
DynamicBinding::~DynamicBinding() {
  set_value(m_symbol, stack_word(m_slot));
  g_stk.top = m_slot;
}

}  // namespace seglisp
