#include "memory/core/dynamic_binding.h"

namespace seglisp {

DynamicBinding::DynamicBinding(Ptr symbol, Ptr v) : m_symbol(symbol), m_slot(g_stk.top) {
  push(value(symbol));
  set_value(symbol, v);
}
DynamicBinding::~DynamicBinding() { set_value(m_symbol, stack_word(m_slot)); }

}  // namespace seglisp
