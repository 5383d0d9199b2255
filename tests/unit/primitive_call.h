// Calls a primitive as the evaluator does, its arguments pushed on the argument stack
// as they are made (so that a collection while making one finds the others there).
#pragma once
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "memory/memory.h"
#include "numbers/number.h"

namespace seglisp::test {

// An argument: a number, or kNilArg, or kSymbolArg (the symbol X).
constexpr int kNilArg = 100000, kSymbolArg = 100001;
inline Ptr make_arg(int v) {
  return v == kNilArg ? NIL : v == kSymbolArg ? intern("X") : make_int(v);
}

template <class... P>
Ptr call_primitive(const char* name, P... args) {
  PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
  EXPECT_NE(fn, nullptr) << name;
  uint16_t base = g_stk.top;
  (push(make_arg(args)), ...);
  Ptr r = fn(Args{base, uint16_t(sizeof...(P))});
  g_stk.top = base;
  return r;
}

}  // namespace seglisp::test
