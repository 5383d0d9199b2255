// The condensed evaluator: runs definitions straight from their code words, with the
// semantics of the list evaluator (dispatch on the function cell, shallow binding by
// exchanging value cells with argument slots, the body rule with implicit clauses, the
// throw state).
//
// Positions in code are offsets into the current code space. Any position still needed
// after a call that can allocate or run Lisp code is held on the machine stack by a
// HeldPosition (a collection that moves the code, or the reclamation of a replaced
// definition below it, relocates it there). A running definition's own offset stays held
// while it runs, which also keeps it from being reclaimed.
#include "eval/condensed.h"
#include "eval/eval_internal.h"
#include "numbers/number.h"

namespace seglisp {

namespace {

constexpr uint16_t kQuoteDescriptor = 0x1AC;

inline uint16_t cw(uint16_t off) { return code_word(off); }
inline bool ends(uint16_t off) { return cw(off) & 1; }
inline bool ends_in(unsigned space, uint16_t v) { return space_word(space, uint16_t(v + 2)) & 1; }

// The stack check with a code position kept across it (a reorganisation may move code).
inline uint16_t check_stack_at(uint16_t pos) {
  if (!stack_low()) return pos;
  HeldPosition held(pos);
  stack_check_slow();
  return held.get();
}

// Locates a definition, with the two tests for the current code space (offset below its
// top, a type word there) before any search of the others.
inline int locate(uint16_t cell) {
  const uint16_t cur = sysvar(sv::CODE_SPACE_INDEX);
  const bool last = cur >= 2 * (kMaxCodeSpaces - 1) ||
                    sysvar(uint16_t(sv::CODE_SPACE_PARA + cur + 2)) == 0;
  const uint16_t top = last ? sysvar(sv::CODE_TOP) : sysvar(uint16_t(sv::CODE_SPACE_TOP + cur));
  if (!(cell & 1) && cell >= sysvar(sv::CODE_START) && cell < top && is_type_word(cw(cell)))
    return cur / 2;
  return locate_definition(cell);
}
// A word of the definition at `v` in `space`.
inline uint16_t def_word(int space, uint16_t off) {
  return unsigned(space) == current_code_space() ? cw(off) : space_word(unsigned(space), off);
}

using SpecialCodeEntry = Ptr (*)(uint16_t form_position);
extern const SpecialCodeEntry kSpecialCodeEntries[20];
inline SpecialCodeEntry code_entry(uint16_t descriptor) {
  return kSpecialCodeEntries[special_index(descriptor)];
}

Ptr eval_form_at(uint16_t p);
Ptr run_body(uint16_t q, Ptr start, bool flagged_first = false);

// A lambda-list or argument word of a definition at `v`: the word after the type word,
// NIL when the definition has only its type word.
inline uint16_t lambda_list_word(uint16_t v) { return ends(uint16_t(v + 2)) ? NIL : cw(uint16_t(v + 2)); }
inline bool is_nospread(uint16_t ll) { return ll < atom_end() && ll != NIL; }

// ---- Binding ----

// The parameter symbols of a spread lambda list at `list`, for f(index, symbol or 0).
template <class F>
void for_each_parameter(uint16_t list, F&& f) {
  if (cw(list) == kQuoteWord) {
    f(0u, QUOTE);
    Ptr d = cw(uint16_t(list + 2));
    f(1u, is_symbol(d) ? d : Ptr(0));
    return;
  }
  uint16_t w = uint16_t(cw(list) - 1);
  for (unsigned k = 0;; ++k) {
    f(k, is_symbol(w) ? w : Ptr(0));
    uint16_t next = uint16_t(list + 2 * (k + 1));
    if (ends(next)) return;
    w = cw(next);
  }
}

// Binds the parameters of the held definition to the frame of n slots from `base`;
// returns the number of slots the frame occupies.
unsigned bind(const HeldPosition& def, uint16_t base, unsigned n) {
  uint16_t ll = lambda_list_word(def.get());
  if (ll >= cons_boundary()) {
    unsigned m = 0;
    for_each_parameter(ll, [&](unsigned k, Ptr) { m = k + 1; });
    if (m > n) {
      // Claimed slots: filled before the top moves past them.
      for (unsigned k = n; k < m; ++k) set_stack_word(uint16_t(base + 2 * k), NIL);
      g_stk.top = uint16_t(base + 2 * m);
      stack_check();
      ll = lambda_list_word(def.get());
    }
    for_each_parameter(ll, [&](unsigned k, Ptr s) {
      if (s == 0 || s == NIL) return;
      uint16_t slot = uint16_t(base + 2 * k);
      Ptr old = value(s);
      set_value(s, k < n ? stack_word(slot) : NIL);
      set_stack_word(slot, old);
    });
    return m > n ? m : n;
  }
  if (is_nospread(ll)) {
    if (n == 0) {
      set_stack_word(base, NIL);
      n = 1;
    }
    Ptr old = value(ll);
    set_value(ll, stack_word(base));
    set_stack_word(base, old);
  }
  return n;
}

void unbind(uint16_t v, uint16_t base) {
  uint16_t ll = lambda_list_word(v);
  if (ll >= cons_boundary()) {
    for_each_parameter(ll, [&](unsigned k, Ptr s) {
      if (s != 0 && s != NIL) set_value(s, stack_word(uint16_t(base + 2 * k)));
    });
  } else if (is_nospread(ll)) {
    set_value(ll, stack_word(base));
  }
}

// Applies the definition at `v` (current code space) to the frame of n slots from
// `base`: binds, checks the stack, runs the body, unbinds, takes a RETURN throw.
Ptr apply_definition(uint16_t v, uint16_t base, unsigned n) {
  HeldPosition def(v);
  unsigned slots = bind(def, base, n);
  g_stk.top = uint16_t(base + 2 * slots);
  StackMark mark = mark_stacks();
  Ptr r;
  try {
    stack_check();
    v = def.get();
    uint16_t body = uint16_t(v + 4);
    r = ends(uint16_t(v + 2)) ? NIL : run_body(body, NIL);
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    unbind(def.get(), base);
    g_stk.top = base;
    if (throw_tag() == RETURN) return take_throw();
    throw;
  }
  unbind(def.get(), base);
  g_stk.top = base;
  return r;
}

// The same for a definition in another code space: the frame is copied there one slot
// higher, above the index of the space left behind, and both stacks carry the marks
// that let the collector walk back into the previous space.
Ptr apply_in_space(uint16_t v, unsigned space, uint16_t base, unsigned n) {
  const uint16_t prev = sysvar(sv::CODE_SPACE_INDEX);
  const uint8_t* from = g_seg.code;
  set_sysvar(sv::CODE_SPACE_INDEX, uint16_t(2 * space));
  refresh_bases();
  for (unsigned i = n; i-- > 0;)
    set_stack_word(uint16_t(base + 2 + 2 * i), load16(from + base + 2 * i));
  set_stack_word(base, prev);
  g_stk.top = uint16_t(base + 2 + 2 * n);
  mpush(prev);
  mpush(kMachineStackMark);
  Ptr r;
  try {
    r = apply_definition(v, uint16_t(base + 2), n);
  } catch (ThrowSignal&) {
    set_sysvar(sv::CODE_SPACE_INDEX, prev);
    refresh_bases();
    throw;
  }
  mpop();
  mpop();
  set_sysvar(sv::CODE_SPACE_INDEX, prev);
  refresh_bases();
  g_stk.top = base;
  return r;
}

Ptr apply_located(uint16_t v, int space, uint16_t base, unsigned n) {
  if (unsigned(space) == current_code_space()) return apply_definition(v, base, n);
  return apply_in_space(v, unsigned(space), base, n);
}

// ---- Operands ----

// Pushes the value of each operand word from q on, left to right; returns the count.
unsigned eval_operands(uint16_t q) {
  unsigned n = 0;
  for (uint16_t w = cw(q); !(w & 1); w = cw(q)) {
    q = check_stack_at(q);
    w = cw(q);
    if (w < cons_boundary()) {
      push(car(w));
    } else {
      uint16_t slot = g_stk.top;
      push(NIL);
      HeldPosition held(q);
      Ptr v = eval_form_at(w);
      q = held.get();
      set_stack_word(slot, v);
    }
    ++n;
    q = uint16_t(q + 2);
  }
  return n;
}

// Pushes the list form of each operand word from q on, unevaluated; returns the count.
unsigned push_operands_as_lists(uint16_t q) {
  unsigned n = 0;
  const unsigned space = current_code_space();
  for (uint16_t w = cw(q); !(w & 1); w = cw(q)) {
    q = check_stack_at(q);
    w = cw(q);
    HeldPosition held(q);
    Ptr x = code_word_as_list(space, w);
    push(x);
    q = held.get();
    ++n;
    q = uint16_t(q + 2);
  }
  return n;
}

// UNDEFINED applied to the function position in list form and the operand words in list
// form, unevaluated.
Ptr undefined_from_code(uint16_t p) {
  uint16_t slot = g_stk.top;
  push(UNDEFINED);
  unsigned n;
  {
    HeldPosition form(p);
    Ptr f = code_word_as_list(current_code_space(), uint16_t(cw(p) - 1));
    push(f);
    n = push_operands_as_lists(uint16_t(form.get() + 2));
  }
  return apply_on_stack(slot, n + 1);
}

// A call of the definition at `v` in `space` from the form at p (the situation from
// condensed code).
Ptr call_from_code(uint16_t v, int space, uint16_t p) {
  const uint16_t type = def_word(space, v);
  const uint16_t base = g_stk.top;
  unsigned n;
  {
    HeldPosition def(v);
    if (type == kTypeMacro) {
      Ptr form = code_list_as_list(current_code_space(), p, 0);
      push(form);
      n = 1;
    } else {
      uint16_t ll = def_word(space, uint16_t(v + 2));
      bool nospread = !(ll & 1) && is_nospread(ll);
      if (type == kTypeLambda) {
        n = eval_operands(uint16_t(p + 2));
        if (nospread) {
          collect_slots_into_list(base, n);
          n = 1;
        }
      } else if (nospread) {
        Ptr rest = ends(uint16_t(p + 2)) ? NIL : code_list_as_list(current_code_space(), p, 1);
        push(rest);
        n = 1;
      } else {
        n = push_operands_as_lists(uint16_t(p + 2));
      }
    }
    v = def.get();
  }
  Ptr r = apply_located(v, space, base, n);
  g_stk.top = base;
  if (type == kTypeMacro) return eval(r);
  return r;
}

Ptr call_primitive(uint16_t cell, uint16_t p) {
  PrimitiveFn fn = primitive_for_cell(cell);
  if (fn == nullptr) return undefined_from_code(p);
  const uint16_t base = g_stk.top;
  uint16_t q = uint16_t(p + 2);
  uint16_t w = cw(q);
  unsigned n;
  if (w & 1) {
    n = 0;
  } else if (ends(uint16_t(q + 2))) {
    // One operand, evaluated straight into the frame.
    if (w < cons_boundary()) {
      push(car(w));
    } else {
      push(NIL);
      Ptr v = eval_form_at(w);
      set_stack_word(base, v);
    }
    n = 1;
  } else {
    n = eval_operands(q);
  }
  Ptr r = fn(Args{base, uint16_t(n)});
  g_stk.top = base;
  return r;
}

// A poll point; returns the code position kept across it.
inline uint16_t code_poll_point(uint16_t p) {
  uint8_t c = sysbyte(sv::POLL_COUNTDOWN);
  if (c > 1) {
    set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(c - 1));
    return p;
  }
  HeldPosition held(p);
  poll_now();
  return held.get();
}

// Evaluates the form whose code list starts at p.
Ptr eval_form_at(uint16_t p) {
  p = check_stack_at(p);
  const uint16_t w0 = cw(p);
  const uint16_t f = uint16_t(w0 - 1);
  if (f < atom_end()) {
    uint16_t cell = fcell(f);
    if (cell & 1) {
      if (w0 == kQuoteWord) return eval(code_list_as_list(current_code_space(), p, 0));
      return call_primitive(cell, p);
    }
    if (cell < cons_boundary()) {
      if (w0 == kQuoteWord && cell != kQuoteDescriptor)
        return eval(code_list_as_list(current_code_space(), p, 0));
      return code_entry(cell)(p);
    }
    if (w0 == kQuoteWord) return eval(code_list_as_list(current_code_space(), p, 0));
    p = code_poll_point(p);
    cell = fcell(uint16_t(cw(p) - 1));
    int space = locate(cell);
    if (space < 0) return undefined_from_code(p);
    return call_from_code(cell, space, p);
  }
  if (f >= cons_boundary() && cw(f) == kTypeLambda) {
    p = code_poll_point(p);
    return call_from_code(uint16_t(cw(p) - 1), int(current_code_space()), p);
  }
  return undefined_from_code(p);
}

// ---- The body rule ----

// Classifies the list at r as a body form: 0 an ordinary form (first element an atom or
// an inline lambda expression), 1 an implicit clause, 2 a nested body.
inline int body_form_kind(uint16_t r) {
  uint16_t e0 = uint16_t(cw(r) - 1);
  if (e0 < cons_boundary() || cw(e0) == kTypeLambda) return 0;
  uint16_t l0 = uint16_t(cw(e0) - 1);
  if (l0 < cons_boundary() || cw(l0) == kTypeLambda) return 1;
  return 2;
}

// Evaluates the body words from q, up to the next odd word, with the running value
// starting as `start`. With `flagged_first` the word at q is the first word of a list (a
// nested body), read less 1.
Ptr run_body(uint16_t q, Ptr start, bool flagged_first) {
  Protect running(start);
  for (;;) {
    const uint16_t flag = flagged_first ? 1 : 0;
    flagged_first = false;
    uint16_t w = uint16_t(cw(q) - flag);
    if (!flag && (w & 1)) return running[0];
    const bool last = ends(uint16_t(q + 2));
    if (w < cons_boundary()) {
      if (last) return car(w);
      q = uint16_t(q + 2);
      continue;
    }
    switch (body_form_kind(w)) {
      case 0: {
        if (last) return eval_form_at(w);
        HeldPosition held(q);
        running.set(0, eval_form_at(w));
        q = uint16_t(held.get() + 2);
        continue;
      }
      case 1: {
        Ptr test;
        {
          HeldPosition held(q);
          test = eval_form_at(uint16_t(cw(w) - 1));
          q = held.get();
        }
        if (test == NIL) {
          q = uint16_t(q + 2);
          continue;
        }
        uint16_t r = uint16_t(cw(q) - flag);
        if (ends(uint16_t(r + 2))) return test;
        running.set(0, test);
        q = uint16_t(r + 2);
        continue;
      }
      default: {
        HeldPosition held(q);
        running.set(0, run_body(w, running[0], true));
        q = uint16_t(held.get() + 2);
        continue;
      }
    }
  }
}

// ---- Code entries of the special forms: each receives the form's position ----

inline uint16_t operand(uint16_t p, unsigned k) { return uint16_t(p + 2 + 2 * k); }
inline bool has_operand(uint16_t p, unsigned k) {
  for (unsigned i = 0; i <= k; ++i)
    if (ends(operand(p, i))) return false;
  return true;
}

// Evaluates operand k of the form at p, keeping p on the machine stack; returns the
// value and leaves the (relocated) form position in *p.
Ptr eval_operand(uint16_t* p, unsigned k) {
  uint16_t w = cw(operand(*p, k));
  if (w < cons_boundary()) return car(w);
  HeldPosition held(*p);
  Ptr v = eval_form_at(w);
  *p = held.get();
  return v;
}

// A variable operand that is not a symbol, in list form for an error message. The form
// position is kept in *p.
Ptr variable_as_list(uint16_t* p, unsigned k) {
  HeldPosition held(*p);
  Ptr x = code_word_as_list(current_code_space(), cw(operand(*p, k)));
  *p = held.get();
  return x;
}

Ptr sf_undefined(uint16_t p) { return undefined_from_code(p); }

Ptr sf_quote(uint16_t p) {
  if (cw(p) == kQuoteWord) return cw(uint16_t(p + 2));
  if (!has_operand(p, 0)) return NIL;
  return code_word_as_list(current_code_space(), cw(operand(p, 0)));
}

Ptr sf_comment(uint16_t) { return NIL; }

Ptr sf_cond(uint16_t p) {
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
      return eval_body(body, t[0]);
    }
    Ptr test;
    {
      HeldPosition held(q);
      test = eval_code_word(uint16_t(cw(c) - 1));
      q = held.get();
    }
    if (test != NIL) return run_body(uint16_t(cw(q) + 2), test);
  }
}

// Runs the loop's body until the test of an implicit clause holds; returns the clause's
// position, with the test's value in *test.
uint16_t run_loop_until_exit(uint16_t p, Ptr* test) {
  HeldPosition form(p);
  for (;;) {
    for (uint16_t q = uint16_t(form.get() + 2); !ends(q); q = uint16_t(q + 2)) {
      uint16_t w = cw(q);
      if (w < cons_boundary()) continue;
      HeldPosition held(q);
      switch (body_form_kind(w)) {
        case 0:
          eval_form_at(w);
          break;
        case 1:
          *test = eval_form_at(uint16_t(cw(w) - 1));
          if (*test != NIL) return held.get();
          break;
        default:
          run_body(w, NIL, true);
          break;
      }
      q = held.get();
    }
    code_poll_point(form.get());
  }
}

Ptr sf_loop(uint16_t p) {
  Ptr test;
  uint16_t r = cw(run_loop_until_exit(p, &test));
  if (ends(uint16_t(r + 2))) return test;
  return run_body(uint16_t(r + 2), test);
}

Ptr sf_progn(uint16_t p) { return run_body(operand(p, 0), NIL); }

Ptr sf_prog1(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Protect kept(eval_operand(&p, 0));
  run_body(operand(p, 1), NIL);
  return kept[0];
}

Ptr sf_if(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Ptr test = eval_operand(&p, 0);
  if (!has_operand(p, 1)) return NIL;
  if (test != NIL) return eval_code_word(cw(operand(p, 1)));
  if (!has_operand(p, 2)) return NIL;
  return eval_code_word(cw(operand(p, 2)));
}

Ptr sf_and(uint16_t p) {
  Ptr v = T;
  for (unsigned k = 0; has_operand(p, k); ++k) {
    if (!has_operand(p, k + 1)) return eval_code_word(cw(operand(p, k)));
    v = eval_operand(&p, k);
    if (v == NIL) return NIL;
  }
  return v;
}

Ptr sf_or(uint16_t p) {
  for (unsigned k = 0; has_operand(p, k); ++k) {
    if (!has_operand(p, k + 1)) return eval_code_word(cw(operand(p, k)));
    Ptr v = eval_operand(&p, k);
    if (v != NIL) return v;
  }
  return NIL;
}

Ptr sf_setq(uint16_t p) {
  Protect last(NIL, NIL);  // last value, value being assigned
  for (unsigned k = 0; has_operand(p, k); k += 2) {
    Ptr v = has_operand(p, k + 1) ? eval_operand(&p, k + 1) : NIL;
    uint16_t var = cw(operand(p, k));
    if (var < atom_end()) {
      if (var != NIL) set_value(var, v);
      last.set(0, v);
      continue;
    }
    last.set(1, v);
    Ptr x = variable_as_list(&p, k);
    HeldPosition held(p);
    last.set(0, error_form(ERR_NONSYMBOLIC, sym::SETQ, x, last[1]));
    p = held.get();
  }
  return last[0];
}

Ptr sf_psetq(uint16_t p) {
  Protect last(NIL);
  const uint16_t pairs = g_stk.top;
  unsigned n = 0;
  for (unsigned k = 0; has_operand(p, k); k += 2, ++n) {
    p = check_stack_at(p);
    uint16_t var = cw(operand(p, k));
    Ptr x = var < cons_boundary() ? var : variable_as_list(&p, k);
    push(x);
    Ptr v = has_operand(p, k + 1) ? eval_operand(&p, k + 1) : NIL;
    push(v);
    if (!has_operand(p, k + 1)) {
      ++n;
      break;
    }
  }
  if (n == 0) return NIL;
  last.set(0, stack_word(uint16_t(pairs + 4 * (n - 1) + 2)));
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

Ptr sf_pop(uint16_t p) {
  uint16_t var = has_operand(p, 0) ? cw(operand(p, 0)) : NIL;
  if (var >= atom_end()) return error_form(ERR_NONSYMBOLIC, sym::POP, variable_as_list(&p, 0));
  Ptr v = value(var);
  if (!is_cons(v) || var == NIL) return NIL;
  set_value(var, cdr(v));
  return car(v);
}

Ptr sf_push(uint16_t p) {
  if (!has_operand(p, 1)) return NIL;
  Protect item(eval_operand(&p, 0));
  if (cw(operand(p, 1)) >= atom_end()) {
    Ptr x = variable_as_list(&p, 1);
    return error_form(ERR_NONSYMBOLIC, sym::PUSH, item[0], x);
  }
  Ptr cell;
  {
    HeldPosition held(p);
    cell = cons(item[0], value(cw(operand(p, 1))));
    p = held.get();
  }
  uint16_t var = cw(operand(p, 1));
  if (var != NIL) set_value(var, cell);
  return cell;
}

Ptr incq_decq(uint16_t p, bool dec) {
  if (!has_operand(p, 0)) return NIL;
  Protect n(has_operand(p, 1) ? eval_operand(&p, 1) : one());
  Ptr name = dec ? sym::DECQ : sym::INCQ;
  if (cw(operand(p, 0)) >= atom_end()) {
    Ptr x = variable_as_list(&p, 0);
    if (n[0] == one()) return error_form(ERR_NONSYMBOLIC, name, x);
    return error_form(ERR_NONSYMBOLIC, name, x, n[0]);
  }
  Ptr r;
  {
    HeldPosition held(p);
    Ptr old = value(cw(operand(p, 0)));
    r = dec ? arith_sub(old, n[0]) : arith_add(old, n[0]);
    p = held.get();
  }
  uint16_t var = cw(operand(p, 0));
  if (var != NIL) set_value(var, r);
  return r;
}
Ptr sf_incq(uint16_t p) { return incq_decq(p, false); }
Ptr sf_decq(uint16_t p) { return incq_decq(p, true); }

Ptr sf_catch(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Protect tag(eval_operand(&p, 0));
  HeldPosition form(p);
  StackMark mark = mark_stacks();
  try {
    return run_body(operand(form.get(), 1), NIL);
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    if (tag[0] == NIL || tag[0] == throw_tag()) return take_throw();
    throw;
  }
}

Ptr sf_unwind_protect(uint16_t p) {
  if (!has_operand(p, 0)) return NIL;
  Protect saved(NIL, NIL);  // value of the form, or the tag and value of a throw
  HeldPosition form(p);
  StackMark mark = mark_stacks();
  try {
    saved.set(0, eval_code_word(cw(operand(form.get(), 0))));
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    saved.set(0, throw_tag());
    saved.set(1, take_throw());
    run_body(operand(form.get(), 1), NIL);
    lisp_throw(saved[0], saved[1]);
  }
  run_body(operand(form.get(), 1), NIL);
  return saved[0];
}

// DEFUN and DEFMACRO turn their form back into list structure and act as their list
// entries.
Ptr sf_defun(uint16_t p) {
  Ptr form = code_list_as_list(current_code_space(), p, 0);
  return special_entry(0x1F0)(form);
}
Ptr sf_defmacro(uint16_t p) {
  Ptr form = code_list_as_list(current_code_space(), p, 0);
  return special_entry(0x1F4)(form);
}

const SpecialCodeEntry kSpecialCodeEntries[20] = {
    sf_undefined, sf_quote, sf_comment, sf_cond,  sf_loop,  sf_progn,  sf_prog1,
    sf_if,        sf_and,   sf_or,      sf_setq,  sf_psetq, sf_pop,    sf_push,
    sf_incq,      sf_decq,  sf_catch,   sf_unwind_protect, sf_defun, sf_defmacro};

}  // namespace

Ptr eval_code_word(uint16_t w) {
  if (w < cons_boundary()) return car(w);
  return eval_form_at(w);
}

// ---- Entries from the list evaluator ----

Ptr condensed_call_from_eval(uint16_t cell, Ptr form) {
  int space = locate_definition(cell);
  if (space < 0) return undefined_call(car(form), cdr(form));
  const uint16_t type = space_word(unsigned(space), cell);
  Protect pf(form);
  const uint16_t base = g_stk.top;
  unsigned n;
  {
    HeldPosition def(cell);
    if (type == kTypeMacro) {
      push(pf[0]);
      n = 1;
    } else {
      uint16_t ll = ends_in(unsigned(space), cell) ? NIL : space_word(unsigned(space), uint16_t(cell + 2));
      bool nospread = is_nospread(ll);
      if (type == kTypeLambda) {
        n = eval_args_to_stack(cdr(pf[0]));
        if (nospread) {
          collect_slots_into_list(base, n);
          n = 1;
        }
      } else if (nospread) {
        push(cdr(pf[0]));
        n = 1;
      } else {
        n = push_args(cdr(pf[0]));
      }
    }
    cell = def.get();
  }
  Ptr r = apply_located(cell, space, base, n);
  if (type == kTypeMacro) return eval(r);
  return r;
}

Ptr condensed_call_from_apply(uint16_t cell, uint16_t fn_slot, unsigned nargs) {
  int space = locate_definition(cell);
  const uint16_t first = uint16_t(fn_slot + 2);
  if (space < 0) {
    // Not a definition: UNDEFINED applied to the function and the arguments.
    uint16_t slot = g_stk.top;
    push(UNDEFINED);
    for (unsigned i = 0; i <= nargs; ++i) push(stack_word(uint16_t(fn_slot + 2 * i)));
    Ptr r = apply_on_stack(slot, nargs + 1);
    g_stk.top = fn_slot;
    return r;
  }
  const uint16_t type = space_word(unsigned(space), cell);
  {
    HeldPosition def(cell);
    if (type == kTypeMacro) {
      Ptr form = quoted_call_form(stack_word(fn_slot), first, nargs);
      set_stack_word(first, form);
      g_stk.top = uint16_t(first + 2);
      nargs = 1;
    } else {
      uint16_t ll = ends_in(unsigned(space), cell) ? NIL : space_word(unsigned(space), uint16_t(cell + 2));
      if (is_nospread(ll)) {
        collect_slots_into_list(first, nargs);
        nargs = 1;
      }
    }
    cell = def.get();
  }
  Ptr r = apply_located(cell, space, first, nargs);
  g_stk.top = fn_slot;
  if (type == kTypeMacro) return eval(r);
  return r;
}

}  // namespace seglisp
