// Application: APPLY and FUNCALL, the fixed call forms that primitives use, and lambda
// application with shallow binding (each parameter's value cell exchanged with its
// argument slot, so the slot saves the old value and binding allocates nothing).
#include "eval/condensed.h"
#include "eval/eval_internal.h"

namespace seglisp {

namespace {

// Restores the parameters bound from `base`, in binding order.
void unbind(Ptr ll, uint16_t base) {
  if (is_cons(ll)) {
    uint16_t slot = base;
    for (; is_cons(ll); ll = cdr(ll), slot += 2) {
      Ptr v = car(ll);
      if (is_symbol(v) && v != NIL) set_value(v, stack_word(slot));
    }
  } else if (is_symbol(ll) && ll != NIL) {
    set_value(ll, stack_word(base));
  }
}

}  // namespace

Ptr apply_lambda_expr(Ptr ll, Ptr body, uint16_t base, unsigned n) {
  // Binding.
  unsigned slots = n;
  if (is_cons(ll)) {
    unsigned i = 0;
    for (Ptr l = ll; is_cons(l); l = cdr(l), ++i) {
      uint16_t slot = uint16_t(base + 2 * i);
      Ptr v = car(l);
      if (i >= slots) {
        ensure_stack_slots(1);
        set_stack_word(slot, is_symbol(v) ? value(v) : NIL);
        if (is_symbol(v) && v != NIL) set_value(v, NIL);
        slots = i + 1;
        continue;
      }
      if (!is_symbol(v) || v == NIL) continue;
      Ptr old = value(v);
      set_value(v, stack_word(slot));
      set_stack_word(slot, old);
    }
  } else if (is_symbol(ll) && ll != NIL) {
    if (slots == 0) {
      set_stack_word(base, NIL);
      slots = 1;
    }
    Ptr old = value(ll);
    set_value(ll, stack_word(base));
    set_stack_word(base, old);
  }
  g_stk.top = uint16_t(base + 2 * slots);
  uint16_t ll_slot = g_stk.top;
  push(ll);
  push(body);
  StackMark mark = mark_stacks();
  Ptr r;
  try {
    stack_check();
    r = eval_body(stack_word(uint16_t(ll_slot + 2)));
  } catch (ThrowSignal&) {
    // From C++ below: the throw goes on from here as the throw-in-progress word.
    restore_stacks(mark);
    r = NIL;
  }
  unbind(stack_word(ll_slot), base);
  g_stk.top = base;
  if (throw_in_progress() && throw_tag() == RETURN) return take_throw();
  return r;
}

bool is_constant_form(Ptr x) {
  return x == NIL || is_number(x) || (is_cons(x) && car(x) == QUOTE);
}

Ptr quoted_call_form(Ptr fn, uint16_t first, unsigned nargs) {
  Protect p(fn, NIL);
  for (unsigned i = nargs; i-- > 0;) {
    Ptr a = stack_word(uint16_t(first + 2 * i));
    if (!is_constant_form(a)) {
      a = cons(a, NIL);
      a = cons(QUOTE, a);
    }
    p.set(1, cons(a, p[1]));
  }
  return cons(p[0], p[1]);
}

Ptr apply_on_stack(uint16_t fn_slot, unsigned nargs) {
  check_no_throw("an application");
  Ptr fn = stack_word(fn_slot);
  uint16_t first = uint16_t(fn_slot + 2);
  g_stk.top = uint16_t(first + 2 * nargs);
  Ptr r;
  if (is_symbol(fn)) {
    uint16_t cell = fcell(fn);
    if (cell & 1) {
      if (PrimitiveFn p = primitive_for_cell(cell)) {
        r = p(Args{first, uint16_t(nargs)});
        g_stk.top = fn_slot;
        return r;
      }
    } else if (cell < cons_boundary()) {
      if (is_special_descriptor(cell)) {
        // A special form applied: its operands are the arguments as a list.
        collect_slots_into_list(first, nargs);
        Ptr form = cons(stack_word(fn_slot), stack_word(first));
        r = special_entry(cell)(form);
        g_stk.top = fn_slot;
        return r;
      }
    } else {
      // A cell that locates no definition applies UNDEFINED there, as below.
      r = condensed_call_from_apply(cell, fn_slot, nargs);
      g_stk.top = fn_slot;
      return r;
    }
  } else if (is_cons(fn) && (car(fn) == LAMBDA || car(fn) == NLAMBDA)) {
    Ptr ll = car(cdr(fn));
    if (is_symbol(ll) && ll != NIL) {
      collect_slots_into_list(first, nargs);
      nargs = 1;
    }
    fn = stack_word(fn_slot);
    r = apply_lambda_expr(car(cdr(fn)), cdr(cdr(fn)), first, nargs);
    g_stk.top = fn_slot;
    return r;
  }
  // Undefined: UNDEFINED applied to the function and the arguments.
  ensure_stack_slots(nargs + 2);
  uint16_t slot = g_stk.top;
  push(UNDEFINED);
  for (unsigned i = 0; i <= nargs; ++i) push(stack_word(uint16_t(fn_slot + 2 * i)));
  r = apply_on_stack(slot, nargs + 1);
  g_stk.top = fn_slot;
  return r;
}

namespace {
// The calls of C++ code: a throw still in progress when the function returns goes on as
// a ThrowSignal.
Ptr call_on_stack(uint16_t fn_slot, unsigned nargs) {
  Ptr r = apply_on_stack(fn_slot, nargs);
  raise_pending_throw();
  return r;
}
}  // namespace

Ptr call(Ptr fn) {
  uint16_t s = g_stk.top;
  push(fn);
  return call_on_stack(s, 0);
}
Ptr call(Ptr fn, Ptr a) {
  uint16_t s = g_stk.top;
  push(fn);
  push(a);
  return call_on_stack(s, 1);
}
Ptr call(Ptr fn, Ptr a, Ptr b) {
  uint16_t s = g_stk.top;
  push(fn);
  push(a);
  push(b);
  return call_on_stack(s, 2);
}
Ptr call(Ptr fn, Ptr a, Ptr b, Ptr c) {
  uint16_t s = g_stk.top;
  push(fn);
  push(a);
  push(b);
  push(c);
  return call_on_stack(s, 3);
}

namespace {

Ptr prim_eval(Args a) { return eval(a[0]); }

// (APPLY fn a1 .. ak list): the last argument is spread.
Ptr prim_apply(Args a) {
  if (a.count == 0) return NIL;
  unsigned n = a.count - 1;
  if (n > 0) {
    Ptr list = a[a.count - 1];
    g_stk.top = uint16_t(a.base + 2 * (a.count - 1));
    n -= 1;
    for (; is_cons(list); list = cdr(list), ++n) {
      ensure_stack_slots(1);
      push(car(list));
    }
  }
  return apply_on_stack(a.base, n);
}

Ptr prim_funcall(Args a) {
  if (a.count == 0) return NIL;
  return apply_on_stack(a.base, a.count - 1u);
}

Ptr prim_throw(Args a) {
  start_throw(a[0], a[1]);
  return NIL;
}
Ptr prim_return(Args a) {
  start_throw(RETURN, a[0]);
  return NIL;
}

}  // namespace

Ptr prim_system(Args a);

namespace {
constexpr Primitive kTable[] = {{"EVAL", prim_eval},       {"APPLY", prim_apply},
                                {"FUNCALL", prim_funcall}, {"THROW", prim_throw},
                                {"RETURN", prim_return},   {"SYSTEM", prim_system}};
}  // namespace

const std::span<const Primitive> kEvalPrimitives{kTable};

}  // namespace seglisp
