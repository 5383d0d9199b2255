// Definitions in the code space. A definition record starts with its type word (LAMBDA
// 0x105, NLAMBDA 0x107, MACRO 0x109); here the record holds the lambda expression as one
// quoted datum (0x039B followed by the pointer) and is applied by the list evaluator.
#include "eval/condensed.h"
#include "eval/eval_internal.h"
#include "numbers/number.h"

namespace seglisp {

namespace {
constexpr uint16_t kQuoteWord = 0x039B;

Ptr definition_expr(uint16_t cell) { return code_word(uint16_t(cell + 4)); }

uint16_t type_word_for(Ptr head) {
  return head == LAMBDA ? kTypeLambda : head == NLAMBDA ? kTypeNlambda : kTypeMacro;
}

Ptr type_atom(uint16_t type) {
  return type == kTypeLambda ? LAMBDA : type == kTypeNlambda ? NLAMBDA : MACRO;
}
}  // namespace

uint16_t definition_type(uint16_t cell) {
  unsigned code_size = sysvar(sv::LAST_CODE_SIZE) ? sysvar(sv::LAST_CODE_SIZE) : 0x10000u;
  if (cell < sysvar(sv::CODE_START) || unsigned(cell) + 6 > code_size) return 0;
  uint16_t t = code_word(cell);
  return (t == kTypeLambda || t == kTypeNlambda || t == kTypeMacro) ? t : 0;
}

Ptr definition_as_list(uint16_t cell) { return definition_expr(cell); }

Ptr condensed_call_from_eval(uint16_t cell, Ptr form) {
  uint16_t type = definition_type(cell);
  uint16_t slot = g_stk.top;
  push(definition_expr(cell));
  Ptr r;
  if (type == kTypeMacro) {
    push(form);
    Ptr expr = stack_word(slot);
    Ptr expansion = apply_lambda_expr(car(cdr(expr)), cdr(cdr(expr)), uint16_t(slot + 2), 1);
    g_stk.top = slot;
    return eval(expansion);
  }
  r = apply_expr_to_form_args(slot, cdr(form), type == kTypeLambda);
  g_stk.top = slot;
  return r;
}

Ptr condensed_call_from_apply(uint16_t cell, uint16_t fn_slot, unsigned nargs) {
  uint16_t type = definition_type(cell);
  uint16_t first = uint16_t(fn_slot + 2);
  if (type == kTypeMacro) {
    Ptr form = quoted_call_form(stack_word(fn_slot), first, nargs);
    set_stack_word(first, form);
    g_stk.top = uint16_t(first + 2);
    Ptr expr = definition_expr(fcell(stack_word(fn_slot)));
    Ptr expansion = apply_lambda_expr(car(cdr(expr)), cdr(cdr(expr)), first, 1);
    g_stk.top = fn_slot;
    return eval(expansion);
  }
  Ptr ll = car(cdr(definition_expr(cell)));
  if (is_symbol(ll) && ll != NIL) {
    collect_slots_into_list(first, nargs);
    nargs = 1;
  }
  Ptr expr = definition_expr(cell);
  return apply_lambda_expr(car(cdr(expr)), cdr(cdr(expr)), first, nargs);
}

uint16_t condense_definition(Ptr def) {
  if (!is_cons(def) || (car(def) != LAMBDA && car(def) != NLAMBDA && car(def) != MACRO))
    return 0;
  uint16_t top = sysvar(sv::CODE_TOP);
  if (unsigned(top) + 6 > 0xFFFF) error_throw(ERR_MEMORY_FULL);
  set_code_word(top, type_word_for(car(def)));
  set_code_word(uint16_t(top + 2), kQuoteWord);
  set_code_word(uint16_t(top + 4), def);
  set_sysvar(sv::CODE_TOP, uint16_t(top + 6));
  set_sysvar(sv::CODE_SPACE_TOP, uint16_t(top + 6));
  return top;
}

// Replaced definitions stay in this interim code space.
void reclaim_definition(uint16_t) {}

Ptr putd(Ptr symbol, Ptr def) {
  if (!is_symbol(symbol)) return NIL;
  if (is_number(def)) {
    std::optional<int64_t> v = int_value(def);
    if (!v || *v < 0 || *v > 0xFFFF) return NIL;
    set_fcell(symbol, uint16_t(*v));
    return symbol;
  }
  if (!is_cons(def) || (car(def) != LAMBDA && car(def) != NLAMBDA && car(def) != MACRO))
    return NIL;
  uint16_t top = sysvar(sv::CODE_TOP);
  if (unsigned(top) + 6 > 0xFFFF) error_throw(ERR_MEMORY_FULL);
  set_code_word(top, type_word_for(car(def)));
  set_code_word(uint16_t(top + 2), kQuoteWord);
  set_code_word(uint16_t(top + 4), def);
  set_sysvar(sv::CODE_TOP, uint16_t(top + 6));
  set_sysvar(sv::CODE_SPACE_TOP, uint16_t(top + 6));
  set_fcell(symbol, top);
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
  uint16_t type = definition_type(cell);
  if (type == 0) return NIL;
  return kind ? type_atom(type) : definition_as_list(cell);
}

Ptr prim_putd(Args a) { return putd(a[0], a[1]); }

Ptr prim_movd(Args a) {
  if (!is_symbol(a[0]) || !is_symbol(a[1])) return NIL;
  set_fcell(a[1], fcell(a[0]));
  return a[1];
}

Ptr prim_remd(Args a) {
  if (!is_symbol(a[0])) return NIL;
  set_fcell(a[0], kUndefinedDescriptor);
  return a[0];
}

constexpr Primitive kTable[] = {
    {"GETD", prim_getd}, {"PUTD", prim_putd}, {"MOVD", prim_movd}, {"REMD", prim_remd}};
}  // namespace

const std::span<const Primitive> kDefinitionPrimitives{kTable};

}  // namespace seglisp
