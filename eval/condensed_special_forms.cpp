// The code entries of the special forms: each receives the position of its form in
// condensed code, with the semantics of the list entries.
#include "eval/condensed_internal.h"
#include "eval/eval_internal.h"
#include "eval/special_forms.h"
#include "numbers/number.h"

namespace seglisp::code_entry {

using namespace condensed;

Ptr undefined(uint16_t p) { return undefined_from_code(p); }

Ptr quote_form(uint16_t p) {
  // A form that starts with the quote word holds its datum as a ready Lisp pointer in the next
  // word. In any other form the operand is code and must be rebuilt as a list.
  if (cw(p) == kQuoteWord) return cw(uint16_t(p + 2));
  if (!has_operand(p, 0)) return NIL;
  return code_word_as_list(current_code_space(), cw(operand(p, 0)));
}

Ptr comment_form(uint16_t) { return NIL; }

// Walks the clause words until an odd word ends them; clauses that are atoms are skipped. A clause
// with only a test gives the test's value, because run_body then starts on the ending word and
// returns its start value.
Ptr cond_form(uint16_t p) {
  for (uint16_t q = operand(p, 0);; q = uint16_t(q + 2)) {
    uint16_t c = cw(q);
    if (c & 1) return NIL;
    if (c < cons_boundary()) continue;
    if (cw(c) == kQuoteWord) {
      // The clause (QUOTE datum): the test is QUOTE's value, the datum its body.
      Ptr test = value(QUOTE);
      if (test == NIL) continue;
      Protect t(test);
      Ptr body = cons(cw(uint16_t(c + 2)), NIL);
      // The test is read back from its slot because cons may have collected and relocated it.
      return eval_body(body, t[0]);
    }
    Ptr test;
    {
      HeldPosition held(q);
      test = eval_code_word(uint16_t(cw(c) - 1));
      q = held.get();
    }
    if (throw_in_progress()) return NIL;
    // c may be stale once the test has run, so the clause is found again through the relocated q;
    // the 2 steps over the test.
    if (test != NIL) return run_body(uint16_t(cw(q) + 2), test);
  }
}

// Runs the loop's body until the test of an implicit clause holds; returns the clause's
// position, with the test's value in *test, or 0 when a throw ends the loop. A nonzero
// `resume` is the body word the first pass starts at.
uint16_t run_loop_until_exit(uint16_t p, Ptr* test, uint16_t resume = 0) {
  HeldPosition form(p);
  for (;;) {
    // Only the first pass starts at `resume`; later passes start from the held form position,
    // which follows the code if it moves.
    uint16_t q = resume != 0 ? resume : uint16_t(form.get() + 2);
    resume = 0;
    for (; !ends(q); q = uint16_t(q + 2)) {
      uint16_t w = cw(q);
      if (w < cons_boundary()) continue;
      HeldPosition held(q);
      switch (body_form_kind(w)) {
        case 0:
          eval_form_at(w);
          break;
        case 1:
          *test = eval_form_at(uint16_t(cw(w) - 1));
          // This is the position of the body word that refers to the clause, so loop_resumed reads
          // one word more to reach the clause itself.
          if (*test != NIL && !throw_in_progress()) return held.get();
          break;
        default:
          // The value is dropped, so a clause that holds inside a nested body ends that body but
          // not the loop.
          run_body(w, NIL, true);
          break;
      }
      if (throw_in_progress()) return 0;
      q = held.get();
    }
    // The returned position is not needed, since `form` is held across the poll. A LOOP with an
    // empty body still gets here on each pass.
    code_poll_point(form.get());
  }
}

Ptr loop_form(uint16_t p) { return loop_resumed(p, 0); }

Ptr loop_resumed(uint16_t p, uint16_t q) {
  Ptr test;
  uint16_t at = run_loop_until_exit(p, &test, q);
  if (at == 0) return NIL;
  uint16_t r = cw(at);
  if (ends(uint16_t(r + 2))) return test;
  return run_body(uint16_t(r + 2), test);
}

Ptr progn_form(uint16_t p) { return run_body(operand(p, 0), NIL); }

Ptr prog1_form(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Protect kept(eval_operand(&p, 0));
  if (throw_in_progress()) return NIL;
  run_body(operand(p, 1), NIL);
  return kept[0];
}

Ptr if_form(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Ptr test = eval_operand(&p, 0);
  // The test is evaluated even when no branch follows, for its effects; the result is then NIL.
  if (throw_in_progress() || !has_next_operand(p, 1)) return NIL;
  if (test != NIL) return eval_code_word(cw(operand(p, 1)));
  if (!has_next_operand(p, 2)) return NIL;
  return eval_code_word(cw(operand(p, 2)));
}

Ptr and_form(uint16_t p) {
  Ptr v = T;
  for (unsigned k = 0; has_next_operand(p, k); ++k) {
    // The last operand is evaluated without a hold, as p is not needed again. The return after the
    // loop is therefore reached only by an AND without operands, which gives T.
    if (!has_next_operand(p, k + 1)) return eval_code_word(cw(operand(p, k)));
    v = eval_operand(&p, k);
    if (v == NIL || throw_in_progress()) return NIL;
  }
  return v;
}

Ptr or_form(uint16_t p) {
  for (unsigned k = 0; has_next_operand(p, k); ++k) {
    if (!has_next_operand(p, k + 1)) return eval_code_word(cw(operand(p, k)));
    Ptr v = eval_operand(&p, k);
    if (v != NIL || throw_in_progress()) return v;
  }
  return NIL;
}

Ptr setq_form(uint16_t p) {
  Protect last(NIL, NIL);  // last value, value being assigned
  for (unsigned k = 0; has_next_operand(p, k); k += 2) {
    const bool valued = has_next_operand(p, k + 1);
    // Each pair is assigned before the next value is evaluated, so (SETQ A 1 B A) sets B to 1. A
    // last variable without a value gets NIL.
    Ptr v = valued ? eval_operand(&p, k + 1) : NIL;
    if (throw_in_progress()) return NIL;
    uint16_t var = cw(operand(p, k));
    if (var < atom_end()) {
      if (var != NIL) set_value(var, v);
      last.set(0, v);
    } else {
      last.set(1, v);
      Ptr x = variable_as_list(&p, k);
      HeldPosition held(p);
      last.set(0, error_form(ERR_NONSYMBOLIC, sym::SETQ, x, last[1]));
      p = held.get();
    }
    if (!valued) break;
  }
  return last[0];
}

Ptr psetq_form(uint16_t p) {
  Protect last(NIL);
  // Pair i takes 4 bytes from here: the variable at pairs + 4i, its value 2 bytes above. With two
  // pairs, the last value is at pairs + 6.
  const uint16_t pairs = g_stk.top;
  unsigned n = 0;
  for (unsigned k = 0; has_next_operand(p, k); k += 2, ++n) {
    p = check_stack_at(p);
    uint16_t var = cw(operand(p, k));
    Ptr x = var < cons_boundary() ? var : variable_as_list(&p, k);
    push(x);
    const bool valued = has_next_operand(p, k + 1);
    Ptr v = valued ? eval_operand(&p, k + 1) : NIL;
    if (throw_in_progress()) return NIL;
    push(v);
    if (!valued) {
      ++n;
      break;
    }
  }
  if (n == 0) return NIL;
  last.set(0, stack_word(uint16_t(pairs + 4 * (n - 1) + 2)));
  // Assignment starts only after every value is known, and runs from the last pair to the first:
  // (PSETQ A 1 A 2) leaves A as 1 but returns 2.
  for (unsigned i = n; i-- > 0;) {
    uint16_t s = uint16_t(pairs + 4 * i);
    Ptr var = stack_word(s);
    if (is_symbol(var)) {
      if (var != NIL) set_value(var, stack_word(uint16_t(s + 2)));
    } else {
      error_form(ERR_NONSYMBOLIC, sym::PSETQ, var, stack_word(uint16_t(s + 2)));
    }
  }
  return last[0];
}

Ptr pop_form(uint16_t p) {
  // A missing operand counts as NIL, which passes the symbol test and gives NIL below.
  uint16_t var = has_operand(p, 0) ? cw(operand(p, 0)) : NIL;
  if (var >= atom_end()) return error_form(ERR_NONSYMBOLIC, sym::POP, variable_as_list(&p, 0));
  Ptr v = value(var);
  if (!is_cons(v) || var == NIL) return NIL;
  set_value(var, cdr(v));
  return car(v);
}

Ptr push_form(uint16_t p) {
  if (!has_operand(p, 1)) return NIL;
  Protect item(eval_operand(&p, 0));
  if (throw_in_progress()) return NIL;
  if (cw(operand(p, 1)) >= atom_end()) {
    Ptr x = variable_as_list(&p, 1);
    return error_form(ERR_NONSYMBOLIC, sym::PUSH, item[0], x);
  }
  Ptr cell;
  {
    HeldPosition held(p);
    // The variable is read after the item is evaluated, so a change the item made to it is seen.
    cell = cons(item[0], value(cw(operand(p, 1))));
    p = held.get();
  }
  // The variable's word is fetched again because cons may have moved the code or relocated the
  // symbol.
  uint16_t var = cw(operand(p, 1));
  if (var != NIL) set_value(var, cell);
  return cell;
}

Ptr incq_decq(uint16_t p, bool dec) {
  if (!has_operand(p, 0)) return NIL;
  Protect n(has_operand(p, 1) ? eval_operand(&p, 1) : one());
  if (throw_in_progress()) return NIL;
  Ptr name = dec ? sym::DECQ : sym::INCQ;
  if (cw(operand(p, 0)) >= atom_end()) {
    Ptr x = variable_as_list(&p, 0);
    if (n[0] == one()) return error_form(ERR_NONSYMBOLIC, name, x);
    return error_form(ERR_NONSYMBOLIC, name, x, n[0]);
  }
  Ptr r;
  {
    HeldPosition held(p);
    // The old value is read after the amount is evaluated: (INCQ N (SETQ N 5)) gives 10.
    Ptr old = value(cw(operand(p, 0)));
    r = dec ? arith_sub(old, n[0]) : arith_add(old, n[0]);
    p = held.get();
  }
  uint16_t var = cw(operand(p, 0));
  if (var != NIL) set_value(var, r);
  return r;
}
Ptr incq_form(uint16_t p) { return incq_decq(p, false); }
Ptr decq_form(uint16_t p) { return incq_decq(p, true); }

// The value of a tag operand: a quoted datum is read straight from the code while QUOTE
// is the built-in special form (its value, whatever the evaluation would give).
inline Ptr tag_operand(uint16_t* p) {
  uint16_t w = cw(operand(*p, 0));
  if (w >= cons_boundary() && cw(w) == kQuoteWord && fcell(QUOTE) == kQuoteDescriptor && !stack_low())
    return cw(uint16_t(w + 2));
  return eval_operand(p, 0);
}

Ptr catch_form(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Protect tag(tag_operand(&p));
  // A throw from the tag's own evaluation passes outward; this CATCH does not take it.
  if (throw_in_progress()) return NIL;
  HeldPosition form(p);
  // Marked after the tag and the form position are stacked, so restoring keeps both for catch_end.
  StackMark mark = mark_stacks();
  Ptr v;
  try {
    v = run_body(operand(form.get(), 1), NIL);
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    v = NIL;
  }
  return catch_end(tag[0], v);
}

Ptr unwind_protect_form(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Protect saved(NIL, NIL);  // value of the form, or the tag and value of a throw
  HeldPosition form(p);
  StackMark mark = mark_stacks();
  try {
    saved.set(0, eval_code_word(cw(operand(form.get(), 0))));
  } catch (ThrowSignal&) {
    restore_stacks(mark);
  }
  // The throw is set aside before the cleanup forms run; left in progress, it would stop them at
  // their first throw test.
  const bool thrown = set_aside_throw(saved.base());
  run_body(operand(form.get(), 1), NIL);
  return unwind_protect_end(thrown, saved.base());
}

// DEFUN and DEFMACRO turn their form back into list structure and act as their list
// entries.
Ptr defun_form(uint16_t p) {
  Ptr form = code_list_as_list(current_code_space(), p, 0);
  return special_form(special_descriptor("DEFUN")).list(form);
}
Ptr defmacro_form(uint16_t p) {
  Ptr form = code_list_as_list(current_code_space(), p, 0);
  return special_form(special_descriptor("DEFMACRO")).list(form);
}

}  // namespace seglisp::code_entry
