// The definition primitives: GETD, PUTD, MOVD, REMD and NEW-CODE-SPACE. A function cell
// is exposed as an integer when it is a primitive or special-form number, and as the
// lambda expression when it is the offset of a condensed definition. Every replaced cell
// value goes to the reclaimer.
#include "eval/condensed.h"
#include "eval/eval_internal.h"
#include "numbers/number.h"

namespace seglisp {

namespace {

Ptr type_atom(uint16_t type) { return Ptr(type - 1); }

}  // namespace

Ptr putd(Ptr symbol, Ptr def) {
  if (!is_symbol(symbol) || is_symbol(def)) return NIL;
  if (is_number(def)) {
    std::optional<int64_t> v = int_value(def);
    if (!v || *v < 0 || *v > 0xFFFF) return NIL;
    uint16_t old = fcell(symbol);
    set_fcell(symbol, uint16_t(*v));
    reclaim_definition(old);
    return symbol;
  }
  Protect p(symbol);
  uint16_t offset = condense(def);
  if (offset == 0) return NIL;
  symbol = p[0];
  uint16_t old = fcell(symbol);
  set_fcell(symbol, offset);
  reclaim_definition(old);
  return symbol;
}

namespace {

Ptr prim_getd(Args a) {
  Ptr s = a[0];
  if (!is_symbol(s)) return NIL;
  uint16_t cell = fcell(s);
  bool kind = a[1] != NIL;
  if (cell & 1) return kind ? LAMBDA : make_int(cell);
  if (cell < cons_boundary()) {
    if (cell == kUndefinedDescriptor) return NIL;
    return kind ? SPECIAL : make_int(cell);
  }
  if (kind) {
    int space = locate_definition(cell, true);
    return space < 0 ? NIL : type_atom(space_word(unsigned(space), cell));
  }
  return definition_as_list(cell);
}

Ptr prim_putd(Args a) { return putd(a[0], a[1]); }

Ptr prim_movd(Args a) {
  Ptr from = a[0], to = a[1];
  if (!is_symbol(from) || !is_symbol(to)) return NIL;
  uint16_t old = fcell(to);
  set_fcell(to, fcell(from));
  reclaim_definition(old);
  return to;
}

Ptr prim_remd(Args a) {
  Ptr s = a[0];
  if (!is_symbol(s)) return NIL;
  uint16_t old = fcell(s);
  set_fcell(s, kUndefinedDescriptor);
  reclaim_definition(old);
  return s;
}

Ptr prim_new_code_space(Args) { return new_code_space() ? T : NIL; }

constexpr Primitive kTable[] = {{"GETD", prim_getd},
                                {"PUTD", prim_putd},
                                {"MOVD", prim_movd},
                                {"REMD", prim_remd},
                                {"NEW-CODE-SPACE", prim_new_code_space}};
}  // namespace

const std::span<const Primitive> kDefinitionPrimitives{kTable};

}  // namespace seglisp
