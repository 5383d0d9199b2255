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
#include "eval/condensed_internal.h"
#include "eval/derived.h"
#include "eval/eval_internal.h"
#include "eval/native_macros.h"
#include "eval/special_forms.h"
#include "numbers/number.h"

namespace seglisp {

using namespace condensed;

namespace {

inline bool ends_in(unsigned space, uint16_t v) { return space_word(space, uint16_t(v + 2)) & 1; }

// A word of the definition at `v` in `space`.
inline uint16_t def_word(int space, uint16_t off) {
  return unsigned(space) == current_code_space() ? cw(off) : space_word(unsigned(space), off);
}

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

// Exchanges the value cell of parameter s with the slot of argument k (NIL for an
// argument that is missing).
inline void bind_parameter(Ptr s, uint16_t slot, bool given) {
  if (s >= atom_end() || s == NIL) return;
  Ptr old = value(s);
  set_value(s, given ? stack_word(slot) : NIL);
  set_stack_word(slot, old);
}

// Parameter k of the spread lambda list at `list`.
inline Ptr parameter_at(uint16_t list, unsigned k) {
  return k == 0 ? Ptr(cw(list) - 1) : cw(uint16_t(list + 2 * k));
}

unsigned bind(const HeldPosition& def, uint16_t base, unsigned n);

// The lambda lists other than a spread list of parameters: (QUOTE x), a single symbol
// (nospread) or NIL.
[[gnu::noinline]] unsigned bind_other(const HeldPosition& def, uint16_t base, unsigned n) {
  uint16_t ll = lambda_list_word(def.get());
  if (ll >= cons_boundary()) {
    const unsigned m = 2;
    if (m > n) {
      for (unsigned k = n; k < m; ++k) set_stack_word(uint16_t(base + 2 * k), NIL);
      g_stk.top = uint16_t(base + 2 * m);
      stack_check();
      ll = lambda_list_word(def.get());
    }
    for_each_parameter(ll, [&](unsigned k, Ptr s) { bind_parameter(s, uint16_t(base + 2 * k), k < n); });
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

// The parameters from n on of a spread lambda list whose first n are bound to the
// arguments: their slots are claimed (filled with NIL and the top moved past them) and
// the stack checked before they are bound to NIL. When the check must reorganise
// memory, the first n are unbound first and everything is bound afresh after it.
[[gnu::noinline]] unsigned bind_missing(const HeldPosition& def, uint16_t base, unsigned n) {
  const uint16_t ll = lambda_list_word(def.get());
  unsigned m = n + 1;
  for (uint16_t r = uint16_t(ll + 2 * (n + 1)); !ends(r); r = uint16_t(r + 2)) ++m;
  for (unsigned i = n; i < m; ++i) set_stack_word(uint16_t(base + 2 * i), NIL);
  g_stk.top = uint16_t(base + 2 * m);
  if (stack_low()) {
    for (unsigned i = n; i-- > 0;) {
      Ptr p = parameter_at(ll, i);
      if (p < atom_end() && p != NIL) {
        uint16_t slot = uint16_t(base + 2 * i);
        Ptr bound = value(p);
        set_value(p, stack_word(slot));
        set_stack_word(slot, bound);
      }
    }
    stack_check_slow();
    return bind(def, base, n);
  }
  for (unsigned k = n; k < m; ++k) bind_parameter(parameter_at(ll, k), uint16_t(base + 2 * k), false);
  return m;
}

// Binds the parameters of the held definition to the frame of n slots from `base`;
// returns the number of slots the frame occupies. One walk of a spread lambda list;
// parameters past the arguments go to bind_missing.
unsigned bind(const HeldPosition& def, uint16_t base, unsigned n) {
  const uint16_t ll = lambda_list_word(def.get());
  if (ll < cons_boundary() || cw(ll) == kQuoteWord) return bind_other(def, base, n);
  // Nothing below allocates or moves memory: the bases stay valid.
  uint8_t* const code = g_seg.code;
  uint8_t* const cars = g_seg.car;
  const Ptr end = atom_end();
  uint16_t q = ll;
  Ptr s = Ptr(load16(code + q) - 1);
  for (unsigned k = 0;; ++k) {
    if (k == n) return bind_missing(def, base, n);
    if (s < end && s != NIL) {
      uint8_t* slot = code + uint16_t(base + 2 * k);
      const Ptr old = load16(cars + s);
      store16(cars + s, load16(slot));
      store16(slot, old);
    }
    q = uint16_t(q + 2);
    s = load16(code + q);
    if (s & 1) return n;
  }
}

void unbind(uint16_t v, uint16_t base) {
  uint16_t ll = lambda_list_word(v);
  if (ll >= cons_boundary()) {
    if (cw(ll) == kQuoteWord) {
      for_each_parameter(ll, [&](unsigned k, Ptr s) {
        if (s != 0 && s != NIL) set_value(s, stack_word(uint16_t(base + 2 * k)));
      });
      return;
    }
    uint8_t* const code = g_seg.code;
    uint8_t* const cars = g_seg.car;
    const Ptr end = atom_end();
    uint16_t q = ll;
    Ptr s = Ptr(load16(code + q) - 1);
    for (uint16_t slot = base;; slot = uint16_t(slot + 2)) {
      if (s < end && s != NIL) store16(cars + s, load16(code + slot));
      q = uint16_t(q + 2);
      s = load16(code + q);
      if (s & 1) return;
    }
  } else if (is_nospread(ll)) {
    set_value(ll, stack_word(base));
  }
}

}  // namespace

namespace condensed {

Ptr apply_held(const HeldPosition& def, uint16_t base, unsigned n, derived::Form* form) {
  unsigned slots = bind(def, base, n);
  g_stk.top = uint16_t(base + 2 * slots);
  StackMark mark = mark_stacks();
  Ptr r;
  try {
    stack_check();
    if (derived::g_enabled && (form == nullptr || !derived::current(form))) form = derived::form_for(def.get());
    if (form != nullptr) {
      r = derived::run_definition(form);
    } else {
      uint16_t v = def.get();
      r = ends(uint16_t(v + 2)) ? NIL : run_body(uint16_t(v + 4), NIL);
    }
  } catch (ThrowSignal&) {
    // From C++ below: the throw goes on from here as the throw-in-progress word.
    restore_stacks(mark);
    r = NIL;
  }
  unbind(def.get(), base);
  g_stk.top = base;
  if (throw_in_progress() && throw_tag() == RETURN) return take_throw();
  return r;
}

}  // namespace condensed

namespace {

Ptr apply_definition(uint16_t v, uint16_t base, unsigned n) {
  HeldPosition def(v);
  return apply_held(def, base, n);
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
    // Only from the binding, before the definition's own catch: the marks go too.
    mpop();
    mpop();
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
// The position is held once for the whole walk. Each nested form checks the stack as it
// starts; between them the walk checks it every 64 operands.
unsigned eval_operands(uint16_t q) {
  uint16_t w = cw(q);
  if (w & 1) return 0;
  unsigned n = 0;
  HeldPosition held(q);
  for (;;) {
    if ((n & 63) == 63 && stack_low()) {
      held.set(q);
      stack_check_slow();
      q = held.get();
      w = cw(q);
    }
    if (Ptr v; operand_value(w, &v)) {
      push(v);
    } else {
      uint16_t slot = g_stk.top;
      push(NIL);
      held.set(q);
      v = eval_form_at(w);
      q = held.get();
      set_stack_word(slot, v);
      if (throw_in_progress()) return n + 1;
    }
    ++n;
    q = uint16_t(q + 2);
    w = cw(q);
    if (w & 1) return n;
  }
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

// ---- Macro expanders made by DEFMACRO ----

// DEFMACRO makes (MACRO BODY ((LAMBDA vars . body) access ..)), each access a path of CAR
// and CDR from BODY. While CAR and CDR hold the built-in primitives, such an expander is
// applied without evaluating its access forms: the paths are followed from the form, BODY
// is bound to the form and the inner lambda applied to the values, counting the inline
// call's poll point. When the poll would run, or the stack is short, the general path
// runs instead, so that nothing else can happen in between.
constexpr uint16_t kCarCell = uint16_t(builtin_atom("CAR") + 1);
constexpr uint16_t kCdrCell = uint16_t(builtin_atom("CDR") + 1);
constexpr unsigned kMaxAccessDepth = 16;
constexpr unsigned kMaxAccessCount = 16;

// The value of the access word w (an atom, or a CAR/CDR path ending in one), with BODY
// standing for `form`; false when w is anything else.
bool access_value(uint16_t w, Ptr form, Ptr* out) {
  // The steps from the outermost form in; they apply from the innermost out.
  bool is_car[kMaxAccessDepth];
  unsigned depth = 0;
  const Ptr boundary = cons_boundary(), symbols_end = atom_end();
  for (; w >= boundary; ++depth) {
    if (depth == kMaxAccessDepth || ends(uint16_t(w + 2)) || !ends(uint16_t(w + 4))) return false;
    const Ptr f = uint16_t(cw(w) - 1);
    if (f >= symbols_end) return false;
    const uint16_t cell = fcell(f);
    if (cell != kCarCell && cell != kCdrCell) return false;
    is_car[depth] = cell == kCarCell;
    w = cw(uint16_t(w + 2));
  }
  Ptr x = w == BODY ? form : car(w);
  while (depth-- > 0) x = is_car[depth] ? car(x) : cdr(x);
  *out = x;
  return true;
}

// The inline lambda call that is the whole body of the MACRO definition at v, when its
// lambda list is BODY and the lambda's own is a spread list: its position, or 0.
uint16_t destructuring_call(uint16_t v) {
  if (cw(uint16_t(v + 2)) != BODY || ends(uint16_t(v + 4)) || !ends(uint16_t(v + 6))) return 0;
  const uint16_t p = cw(uint16_t(v + 4));
  if (p < cons_boundary()) return 0;
  const uint16_t f = uint16_t(cw(p) - 1);
  if (f < cons_boundary() || cw(f) != kTypeLambda) return 0;
  const uint16_t ll = lambda_list_word(f);
  return ll == NIL || ll >= cons_boundary() ? p : 0;
}

// Gives BODY back its value from the slot when the expansion ends, also when a throw
// unwinds it.
struct BodyBinding {
  uint16_t slot;
  ~BodyBinding() { set_value(BODY, stack_word(slot)); }
};

// Applies the MACRO definition at v in `space` to the form in the slot at `base`. The
// library's common expanders have C++ twins that give the same expansion.
Ptr apply_macro(uint16_t v, int space, uint16_t base, FormSkeleton skeleton = {}) {
  if (Ptr r = native_macro_expansion(v, space, base, skeleton)) {
    g_stk.top = base;
    return r;
  }
  const uint16_t p = unsigned(space) == current_code_space() ? destructuring_call(v) : 0;
  const uint8_t countdown = sysbyte(sv::POLL_COUNTDOWN);
  if (p == 0 || countdown <= 1 || stack_low(2 * int(kMaxAccessCount + 2)))
    return apply_located(v, space, base, 1);
  const Ptr form = stack_word(base);
  Ptr values[kMaxAccessCount];
  unsigned n = 0;
  for (uint16_t q = uint16_t(p + 2); !ends(q); q = uint16_t(q + 2), ++n)
    if (n == kMaxAccessCount || !access_value(cw(q), form, &values[n]))
      return apply_located(v, space, base, 1);
  // Nothing has allocated since the paths were followed: the values are still current.
  set_stack_word(base, value(BODY));
  set_value(BODY, form);
  BodyBinding binding{base};
  g_stk.top = uint16_t(base + 2);
  push(NIL);  // the running value of the expander's body
  const uint16_t frame = g_stk.top;
  for (unsigned k = 0; k < n; ++k) push(values[k]);
  set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(countdown - 1));
  HeldPosition def(v);
  Ptr r = apply_definition(uint16_t(cw(p) - 1), frame, n);
  g_stk.top = base;
  return r;
}

// A call of the definition at `v` in `space` from the form at p (the situation from
// condensed code). A definition in the current space stays held from its operands
// through its body.
Ptr call_code(uint16_t v, int space, uint16_t p) {
  const uint16_t type = def_word(space, v);
  const uint16_t base = g_stk.top;
  const bool here = unsigned(space) == current_code_space();
  unsigned n;
  // Made from the code, the expansion takes nothing that could collect: the definition
  // need not be held for it.
  if (type == kTypeMacro)
    if (Ptr r = native_expansion_from_code(v, space, current_code_space(), p)) {
      g_stk.top = base;
      return throw_in_progress() ? r : eval_macro_expansion(r);
    }
  HeldPosition def(v);
  FormSkeleton skeleton;
  if (type == kTypeMacro) {
    Ptr form = macro_call_form(v, space, current_code_space(), p, &skeleton);
    push(form);
    n = 1;
  } else {
    uint16_t ll = def_word(space, uint16_t(v + 2));
    bool nospread = !(ll & 1) && is_nospread(ll);
    if (type == kTypeLambda) {
      n = eval_operands(uint16_t(p + 2));
      if (throw_in_progress()) {
        g_stk.top = base;
        return NIL;
      }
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
  Ptr r = type == kTypeMacro ? apply_macro(def.get(), space, base, skeleton)
          : here              ? apply_held(def, base, n)
                              : apply_in_space(def.get(), unsigned(space), base, n);
  g_stk.top = base;
  if (type == kTypeMacro && !throw_in_progress()) return eval_macro_expansion(r);
  return r;
}

}  // namespace

namespace condensed {

Ptr call_from_code(uint16_t v, int space, uint16_t p) { return call_code(v, space, p); }


}  // namespace condensed

namespace {

// ---- Primitives run inline ----


// The answer of the built-in primitive with cell `cell` to the n arguments at `base`,
// for the cases answered without calling it (small integers, predicates); false when
// the primitive must be called.
[[gnu::always_inline]] inline bool answer_inline(uint16_t cell, uint16_t base, unsigned n, Ptr* r) {
  const Ptr a = n >= 1 ? stack_word(base) : NIL;
  switch (cell) {
    case builtin_cell("NOT"):
    case builtin_cell("NULL"):
      *r = a == NIL ? T : NIL;
      return true;
    case builtin_cell("ATOM"):
      *r = a < cons_boundary() ? T : NIL;
      return true;
    case builtin_cell("CONSP"):
      *r = a >= cons_boundary() ? T : NIL;
      return true;
    case builtin_cell("EQ"):
      *r = a == (n >= 2 ? stack_word(uint16_t(base + 2)) : NIL) ? T : NIL;
      return true;
    case builtin_cell("CAR"):
      *r = car(a);
      return true;
    case builtin_cell("CDR"):
      *r = cdr(a);
      return true;
    case builtin_cell("ADD1"):
    case builtin_cell("SUB1"): {
      int32_t x;
      if (n == 0 || !small_value(a, &x)) return false;
      *r = existing_small(cell == builtin_cell("ADD1") ? x + 1 : x - 1);
      return *r != 0;
    }
    case builtin_cell("+"):
    case builtin_cell("-"): {
      int32_t x, y;
      if (n != 2 || !small_value(a, &x) || !small_value(stack_word(uint16_t(base + 2)), &y)) return false;
      *r = existing_small(cell == builtin_cell("+") ? x + y : x - y);
      return *r != 0;
    }
    case builtin_cell("<"):
    case builtin_cell(">"):
    case builtin_cell("="): {
      int32_t x, y;
      if (n != 2 || !small_value(a, &x) || !small_value(stack_word(uint16_t(base + 2)), &y)) return false;
      const bool holds = cell == builtin_cell("<") ? x < y : cell == builtin_cell(">") ? x > y : x == y;
      *r = holds ? T : NIL;
      return true;
    }
    default:
      return false;
  }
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
    if (Ptr v; operand_value(w, &v)) {
      push(v);
    } else {
      push(NIL);
      v = eval_form_at(w);
      set_stack_word(base, v);
    }
    n = 1;
  } else if (Ptr a, b; ends(uint16_t(q + 4)) && operand_value(w, &a) && operand_value(cw(uint16_t(q + 2)), &b)) {
    // Two operands that need no evaluation call.
    push(a);
    push(b);
    n = 2;
  } else {
    n = eval_operands(q);
  }
  if (throw_in_progress()) {
    g_stk.top = base;
    return NIL;
  }
  Ptr r;
  if (!answer_inline(cell, base, n, &r)) r = fn(Args{base, uint16_t(n)});
  g_stk.top = base;
  return r;
}

}  // namespace

namespace condensed {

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

// Evaluates the form whose code list starts at p.
Ptr eval_form_at(uint16_t p) {
  check_no_throw("an evaluation of condensed code");
  // A quoted datum, while QUOTE is the built-in special form: what its code entry gives.
  if (cw(p) == kQuoteWord && fcell(QUOTE) == kQuoteDescriptor && !stack_low()) return cw(uint16_t(p + 2));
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
      return special_form(cell).code(p);
    }
    if (w0 == kQuoteWord) return eval(code_list_as_list(current_code_space(), p, 0));
    p = code_poll_point(p);
    cell = fcell(uint16_t(cw(p) - 1));
    int space = locate(cell);
    if (space < 0) return undefined_from_code(p);
    return call_code(cell, space, p);
  }
  if (f >= cons_boundary() && cw(f) == kTypeLambda) {
    p = code_poll_point(p);
    return call_code(uint16_t(cw(p) - 1), int(current_code_space()), p);
  }
  return undefined_from_code(p);
}

// ---- The body rule ----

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
        if (throw_in_progress()) return NIL;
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
        if (throw_in_progress()) return NIL;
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
        if (throw_in_progress()) return NIL;
        q = uint16_t(held.get() + 2);
        continue;
      }
    }
  }
}

}  // namespace condensed

Ptr eval_code_word(uint16_t w) {
  if (Ptr v; operand_value(w, &v)) return v;
  return eval_form_at(w);
}

// ---- Entries from the list evaluator ----

Ptr condensed_call_from_eval(uint16_t cell, Ptr form) {
  int space = locate(cell);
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
        if (throw_in_progress()) {
          g_stk.top = base;
          return NIL;
        }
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
  Ptr r = type == kTypeMacro ? apply_macro(cell, space, base) : apply_located(cell, space, base, n);
  if (type == kTypeMacro && !throw_in_progress()) return eval_macro_expansion(r);
  return r;
}

Ptr condensed_call_from_apply(uint16_t cell, uint16_t fn_slot, unsigned nargs) {
  int space = locate(cell);
  const uint16_t first = uint16_t(fn_slot + 2);
  if (space < 0) {
    // Not a definition: UNDEFINED applied to the function and the arguments.
    ensure_stack_slots(nargs + 2);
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
  Ptr r = type == kTypeMacro ? apply_macro(cell, space, first) : apply_located(cell, space, first, nargs);
  g_stk.top = fn_slot;
  if (type == kTypeMacro && !throw_in_progress()) return eval_macro_expansion(r);
  return r;
}

Ptr macro_expansion(uint16_t cell, Ptr form) {
  const int space = locate_definition(cell);
  if (space < 0 || space_word(unsigned(space), cell) != kTypeMacro) return 0;
  const uint16_t base = g_stk.top;
  ensure_stack_slots(1);
  push(form);
  Ptr r = apply_macro(cell, space, base);
  keep_macro_expansion();
  g_stk.top = base;
  return r;
}

bool condensed::answer_inline_at(uint16_t cell, uint16_t base, unsigned n, Ptr* r) {
  return answer_inline(cell, base, n, r);
}

}  // namespace seglisp
