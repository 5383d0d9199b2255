// List entries of the nineteen special forms: each receives the whole form, its operands
// unevaluated in the CDR. Operands still needed after an evaluation are kept in slots.
#include "eval/eval_internal.h"
#include "eval/special_forms.h"
#include "numbers/number.h"

namespace seglisp::list_entry {


Ptr undefined(Ptr form) { return undefined_call(car(form), cdr(form)); }

Ptr quote_form(Ptr form) {
  Ptr ops = cdr(form);
  return is_cons(ops) ? car(ops) : NIL;
}

Ptr comment_form(Ptr) { return NIL; }

Ptr cond_form(Ptr form) {
  Protect p(cdr(form));
  for (; is_cons(p[0]); p.set(0, cdr(p[0]))) {
    Ptr clause = car(p[0]);
    if (is_atom(clause)) continue;
    // Only the slot is relied on after this evaluation, so the body below is read again through
    // p[0] and not through clause.
    Ptr test = eval(car(clause));
    if (throw_in_progress()) return NIL;
    // The test value goes along so that a clause with nothing after its test can yield it.
    if (test != NIL) return eval_body(cdr(car(p[0])), test);
  }
  return NIL;
}

// One pass of LOOP over its forms; returns true when a clause fired (value in *out).
Ptr loop_form(Ptr form) {
  Protect p(cdr(form), NIL, NIL);  // operands, rest of this pass, clause
  for (;;) {
    // Slot 0 keeps the first operand for the next pass while slot 1 walks; it moves on before the
    // form is evaluated.
    for (p.set(1, p[0]); is_cons(p[1]);) {
      Ptr fi = car(p[1]);
      p.set(1, cdr(p[1]));
      if (is_atom(fi)) continue;
      Ptr c = car(fi);
      // An atom or a LAMBDA expression in front makes fi an ordinary call whose value is dropped.
      // So (X 5) calls X and does not test a variable.
      if (is_atom(c) || car(c) == LAMBDA) {
        eval(fi);
        if (throw_in_progress()) return NIL;
        continue;
      }
      Ptr cc = car(c);
      // Here fi looks like ((NULL X) Y): a call in front is a test, and a non-NIL result ends the
      // loop with the value of the body.
      if (is_atom(cc) || car(cc) == LAMBDA) {
        p.set(2, fi);
        Ptr test = eval(c);
        if (throw_in_progress()) return NIL;
        if (test != NIL) return eval_body(cdr(p[2]), test);
        continue;
      }
      // With one more level of nesting, fi is a list of forms run in order, and the loop goes on
      // whatever they give.
      eval_body(fi, NIL);
      if (throw_in_progress()) return NIL;
    }
    // Reached once per pass even when there are no operands, so an empty LOOP still polls.
    poll_point();
  }
}

Ptr progn_form(Ptr form) { return eval_body(cdr(form), NIL); }

Ptr prog1_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops)) return NIL;
  Protect p(ops, NIL);
  p.set(1, eval(car(ops)));
  if (throw_in_progress()) return NIL;
  eval_body(cdr(p[0]), NIL);
  return p[1];
}

Ptr if_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops)) return NIL;
  Protect p(ops);
  Ptr test = eval(car(ops));
  if (throw_in_progress()) return NIL;
  Ptr rest = cdr(p[0]);
  if (!is_cons(rest)) return NIL;
  if (test != NIL) return eval(car(rest));
  rest = cdr(rest);
  return is_cons(rest) ? eval(car(rest)) : NIL;
}

Ptr and_form(Ptr form) {
  Protect p(cdr(form));
  Ptr v = T;
  for (; is_cons(p[0]); p.set(0, cdr(p[0]))) {
    v = eval(car(p[0]));
    if (v == NIL || throw_in_progress()) return NIL;
  }
  return v;
}

Ptr or_form(Ptr form) {
  Protect p(cdr(form));
  for (; is_cons(p[0]); p.set(0, cdr(p[0]))) {
    Ptr v = eval(car(p[0]));
    // A pending throw also ends the scan, and v is handed back as it is.
    if (v != NIL || throw_in_progress()) return v;
  }
  return NIL;
}

// Assigns with the rules shared by SETQ and PSETQ; returns the value to go on with.
Ptr assign(Ptr name, Ptr var, Ptr v) {
  if (is_symbol(var)) {
    // NIL is never assigned, yet the value still comes back: (SETQ NIL 5) gives 5.
    if (var != NIL) set_value(var, v);
    return v;
  }
  return error_form(ERR_NONSYMBOLIC, name, var, v);
}

Ptr setq_form(Ptr form) {
  Protect p(cdr(form), NIL);  // operands, value
  while (is_cons(p[0])) {
    Ptr rest = cdr(p[0]);
    Ptr v = is_cons(rest) ? eval(car(rest)) : NIL;
    if (throw_in_progress()) return NIL;
    Ptr var = car(p[0]);
    // Assigning before the next pair is evaluated lets later pairs see it: (SETQ A 1 B A) sets B
    // to 1. A last variable without a value gets NIL.
    p.set(1, assign(sym::SETQ, var, v));
    rest = cdr(p[0]);
    p.set(0, is_cons(rest) ? cdr(rest) : NIL);
  }
  return p[1];
}

Ptr psetq_form(Ptr form) {
  Protect p(cdr(form), NIL);
  // Pair i occupies four bytes from here, the variable at pairs + 4i and its value two bytes
  // higher. No assignment happens until all values are computed, so (PSETQ A B B A) swaps.
  uint16_t pairs = g_stk.top;
  unsigned n = 0;
  while (is_cons(p[0])) {
    Ptr rest = cdr(p[0]);
    ensure_stack_slots(2);
    push(car(p[0]));
    Ptr v = is_cons(rest) ? eval(car(rest)) : NIL;
    if (throw_in_progress()) return NIL;
    push(v);
    ++n;
    rest = cdr(p[0]);
    p.set(0, is_cons(rest) ? cdr(rest) : NIL);
  }
  if (n == 0) return NIL;
  // The result is the last value, taken before assigning; with three pairs it lies at pairs + 10.
  Ptr last = stack_word(uint16_t(pairs + 4 * (n - 1) + 2));
  p.set(1, last);
  // Going backwards lets the first of duplicate variables win: (PSETQ A 1 A 2) leaves A at 1 but
  // returns 2.
  for (unsigned i = n; i-- > 0;) {
    uint16_t s = uint16_t(pairs + 4 * i);
    assign(sym::PSETQ, stack_word(s), stack_word(uint16_t(s + 2)));
  }
  return p[1];
}

Ptr pop_form(Ptr form) {
  Ptr ops = cdr(form);
  Ptr var = is_cons(ops) ? car(ops) : NIL;
  if (!is_symbol(var)) return error_form(ERR_NONSYMBOLIC, sym::POP, var);
  Ptr v = value(var);
  // A value that is not a cons leaves the variable unchanged.
  if (!is_cons(v) || var == NIL) return NIL;
  set_value(var, cdr(v));
  return car(v);
}

Ptr push_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops) || !is_cons(cdr(ops))) return NIL;
  Protect p(ops, NIL);
  p.set(1, eval(car(ops)));
  if (throw_in_progress()) return NIL;
  Ptr var = car(cdr(p[0]));
  if (!is_symbol(var)) return error_form(ERR_NONSYMBOLIC, sym::PUSH, p[1], var);
  Ptr cell = cons(p[1], value(var));
  // Read again from the slot because cons allocates.
  var = car(cdr(p[0]));
  if (var != NIL) set_value(var, cell);
  return cell;
}

Ptr incq_decq(Ptr form, bool dec) {
  Ptr ops = cdr(form);
  if (!is_cons(ops)) return NIL;
  Protect p(ops, NIL);
  Ptr rest = cdr(ops);
  p.set(1, is_cons(rest) ? eval(car(rest)) : one());
  if (throw_in_progress()) return NIL;
  Ptr var = car(p[0]);
  Ptr name = dec ? sym::DECQ : sym::INCQ;
  if (!is_symbol(var)) {
    // An amount equal to the default is left out of the reported call.
    if (p[1] == one()) return error_form(ERR_NONSYMBOLIC, name, var);
    return error_form(ERR_NONSYMBOLIC, name, var, p[1]);
  }
  // The variable is read after the amount is evaluated: with X at 1, (INCQ X (SETQ X 5)) gives 10.
  Ptr r = dec ? arith_sub(value(var), p[1]) : arith_add(value(var), p[1]);
  var = car(p[0]);
  if (var != NIL) set_value(var, r);
  return r;
}
Ptr incq_form(Ptr form) { return incq_decq(form, false); }
Ptr decq_form(Ptr form) { return incq_decq(form, true); }

Ptr catch_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops)) return NIL;
  Protect p(ops, NIL);
  p.set(1, eval(car(ops)));
  if (throw_in_progress()) return NIL;
  // Marked after the tag is evaluated, so a throw from the tag expression is not caught here and
  // the tag's slot survives restore_stacks.
  StackMark mark = mark_stacks();
  Ptr v;
  try {
    v = eval_body(cdr(p[0]), NIL);
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    v = NIL;
  }
  return catch_end(p[1], v);
}

Ptr unwind_protect_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops)) return NIL;
  Protect p(ops, NIL, NIL);  // operands, value or saved tag, saved value
  StackMark mark = mark_stacks();
  try {
    p.set(1, eval(car(ops)));
  } catch (ThrowSignal&) {
    restore_stacks(mark);
  }
  // The throw must be set aside before the cleanup forms run, since evaluation steps such as those
  // in COND give up while one is pending. The address is that of slot 1; slot 2 follows it.
  const bool thrown = set_aside_throw(uint16_t(p.base() + 2));
  eval_body(cdr(p[0]), NIL);
  return unwind_protect_end(thrown, uint16_t(p.base() + 2));
}

Ptr defun_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops) || !is_cons(cdr(ops))) return NIL;
  Protect p(ops);
  Ptr second = car(cdr(ops));
  Ptr def;
  // A complete definition or a number is stored as given; otherwise (DEFUN F (X) X) becomes
  // (LAMBDA (X) X), sharing its tail with the form.
  if (is_cons(second) && (car(second) == LAMBDA || car(second) == NLAMBDA || car(second) == MACRO))
    def = second;
  else if (is_number(second))
    def = second;
  else
    def = cons(LAMBDA, cdr(ops));
  return putd(car(p[0]), def);
}

// Collects the variables of a macro pattern and their access forms, consing each onto
// the two lists kept in the slots at `lists` (variables) and `lists + 2` (accesses), so
// both come out reversed. Allocates.
void collect_pattern(Ptr pattern, Ptr access, uint16_t lists) {
  Protect p(pattern, access);
  // The recursion follows both CAR and CDR, so a long flat pattern uses stack as a deep one does.
  stack_check();
  if (is_atom(p[0])) {
    set_stack_word(lists, cons(p[0], stack_word(lists)));
    set_stack_word(uint16_t(lists + 2), cons(p[1], stack_word(uint16_t(lists + 2))));
    return;
  }
  Ptr a = cons(p[1], NIL);
  a = cons(sym::CAR, a);
  collect_pattern(car(p[0]), a, lists);
  // A closing NIL adds no variable, while a dotted tail does: (X . Y) with access (CDR BODY) pairs
  // Y with (CDR (CDR BODY)).
  if (cdr(p[0]) == NIL) return;
  Ptr d = cons(p[1], NIL);
  d = cons(sym::CDR, d);
  collect_pattern(cdr(p[0]), d, lists);
}

Ptr reverse_in_place(Ptr l) {
  Ptr prev = NIL;
  // Relinks the existing cells without allocating, which suits the fresh lists from
  // collect_pattern; it would destroy a shared list.
  while (is_cons(l)) {
    Ptr next = cdr(l);
    set_cdr(l, prev);
    prev = l;
    l = next;
  }
  return prev;
}

// (DEFMACRO name pattern . body) stores
// (MACRO BODY ((LAMBDA variables . body) access1 access2 ..)).
Ptr defmacro_form(Ptr form) {
  Ptr ops = cdr(form);
  if (!is_cons(ops) || !is_cons(cdr(ops))) return NIL;
  Protect p(ops, NIL, NIL);
  // Access starts at (CDR BODY), which steps over the first element of BODY.
  Ptr whole = cons(BODY, NIL);
  whole = cons(sym::CDR, whole);
  collect_pattern(car(cdr(p[0])), whole, uint16_t(p.base() + 2));
  // Both lists must be reversed alike, or variables and accesses would no longer pair up.
  p.set(1, reverse_in_place(p[1]));
  p.set(2, reverse_in_place(p[2]));
  // For (DEFMACRO M (A B) X) the steps below build (MACRO BODY ((LAMBDA (A B) X) (CAR (CDR BODY))
  // (CAR (CDR (CDR BODY))))).
  Ptr lambda = cons(p[1], cdr(cdr(p[0])));
  lambda = cons(LAMBDA, lambda);
  Ptr call_form = cons(lambda, p[2]);
  Ptr def = cons(call_form, NIL);
  def = cons(BODY, def);
  def = cons(MACRO, def);
  return putd(car(p[0]), def);
}

}  // namespace seglisp::list_entry
