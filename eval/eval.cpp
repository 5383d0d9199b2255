// The list evaluator: forms typed at the top level, given to EVAL, lambda expressions in
// function position and macro expansions. The function-cell word alone decides how a
// symbol is applied: odd = primitive, even below the cons boundary = special form, even
// at or above it = condensed definition.
#include "eval/condensed.h"
#include "eval/eval_internal.h"

namespace seglisp {

namespace {
PrimitiveFn g_primitive_table[0x8000];
}

PrimitiveFn primitive_for_cell(uint16_t cell) { return g_primitive_table[cell >> 1]; }
void set_primitive_for_cell(uint16_t cell, PrimitiveFn fn) { g_primitive_table[cell >> 1] = fn; }

void ensure_stack_slots(unsigned n) {
  if (stack_low(2 * int(n))) error_throw(ERR_MEMORY_FULL);
}

unsigned eval_args_to_stack(Ptr args) {
  uint16_t base = g_stk.top;
  unsigned n = 0;
  while (is_cons(args)) {
    // An atom's value is read in place: nothing can run or move while it is, so the
    // rest of the list need not wait in the slot.
    const Ptr a = car(args);
    if (is_atom(a)) {
      push(car(a));
      args = cdr(args);
      ++n;
      continue;
    }
    push(args);
    Ptr v = eval(a);
    uint16_t slot = uint16_t(base + 2 * n);
    args = cdr(stack_word(slot));
    set_stack_word(slot, v);
    ++n;
    if (throw_in_progress()) break;
  }
  return n;
}

unsigned push_args(Ptr args) {
  unsigned n = 0;
  for (; is_cons(args); args = cdr(args), ++n) {
    if ((n & 63) == 0) ensure_stack_slots(64);
    push(car(args));
  }
  return n;
}

void collect_slots_into_list(uint16_t base, unsigned n) {
  push(NIL);
  for (unsigned i = n; i-- > 0;) {
    Ptr l = cons(stack_word(uint16_t(base + 2 * i)), stack_word(uint16_t(g_stk.top - 2)));
    set_stack_word(uint16_t(g_stk.top - 2), l);
  }
  Ptr l = pop();
  set_stack_word(base, l);
  g_stk.top = uint16_t(base + 2);
}

Ptr undefined_call(Ptr fn, Ptr args) {
  uint16_t slot = g_stk.top;
  push(UNDEFINED);
  push(fn);
  unsigned n = push_args(args);
  return apply_on_stack(slot, n + 1);
}

Ptr apply_expr_to_form_args(uint16_t expr_slot, Ptr args, bool evaluate) {
  uint16_t base = g_stk.top;
  Ptr ll = car(cdr(stack_word(expr_slot)));
  const bool nospread = is_symbol(ll) && ll != NIL;
  unsigned n;
  if (evaluate) {
    n = eval_args_to_stack(args);
    if (throw_in_progress()) {
      g_stk.top = base;
      return NIL;
    }
    if (nospread) {
      collect_slots_into_list(base, n);
      n = 1;
    }
  } else if (nospread) {
    push(args);
    n = 1;
  } else {
    n = push_args(args);
  }
  Ptr expr = stack_word(expr_slot);
  Ptr r = apply_lambda_expr(car(cdr(expr)), cdr(cdr(expr)), base, n);
  g_stk.top = base;
  return r;
}

namespace {

Ptr eval_primitive(uint16_t cell, Ptr form) {
  PrimitiveFn fn = g_primitive_table[cell >> 1];
  // An odd cell that names no primitive of this build: an undefined function.
  if (fn == nullptr) return undefined_call(car(form), cdr(form));
  uint16_t base = g_stk.top;
  unsigned n = eval_args_to_stack(cdr(form));
  if (throw_in_progress()) {
    g_stk.top = base;
    return NIL;
  }
  Ptr r = fn(Args{base, uint16_t(n)});
  g_stk.top = base;
  return r;
}

Ptr eval_lambda_form(Ptr form) {
  uint16_t slot = g_stk.top;
  push(car(form));
  Ptr r = apply_expr_to_form_args(slot, cdr(form), true);
  g_stk.top = slot;
  return r;
}

}  // namespace

Ptr eval(Ptr form) {
  check_no_throw("an evaluation");
  if (is_atom(form)) return car(form);
  if (stack_low()) {
    // The check may reorganise memory and move the form.
    Protect p(form);
    stack_check_slow();
    form = p[0];
  }
  Ptr f = car(form);
  if (is_symbol(f)) {
    uint16_t cell = fcell(f);
    if (cell & 1) return eval_primitive(cell, form);
    if (cell < cons_boundary()) return special_entry(cell)(form);
    // A cell that locates no definition calls UNDEFINED there.
    return condensed_call_from_eval(cell, form);
  }
  if (is_cons(f) && car(f) == LAMBDA) return eval_lambda_form(form);
  return undefined_call(f, cdr(form));
}

// The body rule. Slots: the rest of the body, the running value, the clause whose test
// is being evaluated.
Ptr eval_body(Ptr body, Ptr start) {
  Protect p(body, start, NIL);
  for (;;) {
    Ptr rest = p[0];
    if (!is_cons(rest)) return p[1];
    Ptr fi = car(rest);
    Ptr next = cdr(rest);
    p.set(0, next);
    if (is_atom(fi)) {
      if (!is_cons(next)) return car(fi);
      continue;
    }
    Ptr c = car(fi);
    if (is_atom(c) || car(c) == LAMBDA) {
      p.set(1, eval(fi));
      if (throw_in_progress()) return NIL;
      continue;
    }
    Ptr cc = car(c);
    if (is_atom(cc) || car(cc) == LAMBDA) {
      // An implicit clause: (test . consequents).
      p.set(2, fi);
      Ptr test = eval(c);
      if (throw_in_progress()) return NIL;
      if (test == NIL) continue;
      Ptr consequents = cdr(p[2]);
      if (!is_cons(consequents)) return test;
      p.set(0, consequents);
      p.set(1, test);
      continue;
    }
    // A nested body: a clause firing inside it ends only the nested body. Its depth is
    // bounded by the stack check like any recursion on the structure of a form.
    stack_check();
    p.set(1, eval_body(fi, p[1]));
    if (throw_in_progress()) return NIL;
  }
}

}  // namespace seglisp
