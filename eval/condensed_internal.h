// Shared by the condensed evaluator and the code entries of the special forms: reading
// code words and operands at a form's position, and the evaluation steps the entries call.
// Positions kept across anything that can allocate or run Lisp code are held by a
// HeldPosition.
#pragma once
#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/initial_atoms.h"
#include "numbers/number.h"

namespace seglisp::derived {
struct Form;
}

namespace seglisp::condensed {

constexpr uint16_t kQuoteDescriptor = special_descriptor("QUOTE");

inline uint16_t cw(uint16_t off) { return code_word(off); }
inline bool ends(uint16_t off) { return cw(off) & 1; }

// The stack check with a code position kept across it (a reorganisation may move code).
inline uint16_t check_stack_at(uint16_t pos) {
  if (!stack_low()) return pos;
  HeldPosition held(pos);
  stack_check_slow();
  return held.get();
}

// A poll point; returns the code position kept across it.
inline uint16_t code_poll_point(uint16_t p) {
  if (!poll_due()) return p;
  HeldPosition held(p);
  poll_now();
  return held.get();
}

// Classifies the list at r as a body form: 0 an ordinary form (first element an atom or
// an inline lambda expression), 1 an implicit clause, 2 a nested body.
inline int body_form_kind(uint16_t r) {
  uint16_t e0 = uint16_t(cw(r) - 1);
  if (e0 < cons_boundary() || cw(e0) == kTypeLambda) return 0;
  uint16_t l0 = uint16_t(cw(e0) - 1);
  if (l0 < cons_boundary() || cw(l0) == kTypeLambda) return 1;
  return 2;
}

// Evaluates the form whose code list starts at p.
Ptr eval_form_at(uint16_t p);
// Evaluates the body words from q, up to the next odd word, with the running value
// starting as `start`. With `flagged_first` the word at q is the first word of a list (a
// nested body), read less 1.
Ptr run_body(uint16_t q, Ptr start, bool flagged_first = false);
// UNDEFINED applied to the function position in list form and the operand words in list
// form, unevaluated.
Ptr undefined_from_code(uint16_t p);

// ---- Operands of the form at p ----

inline uint16_t operand(uint16_t p, unsigned k) { return uint16_t(p + 2 + 2 * k); }
inline bool has_operand(uint16_t p, unsigned k) {
  for (unsigned i = 0; i <= k; ++i)
    if (ends(operand(p, i))) return false;
  return true;
}
// Operand k exists, knowing that operand k - 1 does: one test, for walking the operands
// in order.
inline bool has_next_operand(uint16_t p, unsigned k) { return !ends(operand(p, k)); }

// The value of an operand word that needs no evaluation call: an atom's value, or the
// datum of a quoted form while QUOTE is the built-in special form. False for any other
// form.
inline bool operand_value(uint16_t w, Ptr* v) {
  if (w < cons_boundary()) {
    *v = car(w);
    return true;
  }
  if (cw(w) == kQuoteWord && fcell(QUOTE) == kQuoteDescriptor) {
    *v = cw(uint16_t(w + 2));
    return true;
  }
  return false;
}

// Evaluates operand k of the form at p, keeping p on the machine stack; returns the
// value and leaves the (relocated) form position in *p.
inline Ptr eval_operand(uint16_t* p, unsigned k) {
  uint16_t w = cw(operand(*p, k));
  if (Ptr v; operand_value(w, &v)) return v;
  HeldPosition held(*p);
  Ptr v = eval_form_at(w);
  *p = held.get();
  return v;
}

// A variable operand that is not a symbol, in list form for an error message. The form
// position is kept in *p.
inline Ptr variable_as_list(uint16_t* p, unsigned k) {
  HeldPosition held(*p);
  Ptr x = code_word_as_list(current_code_space(), cw(operand(*p, k)));
  *p = held.get();
  return x;
}

// ---- Calls ----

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

// Applies the definition held by `def` (current code space) to the frame of n slots
// from `base`: binds, checks the stack, runs the body (through its derived form, `form`
// or the one found for it, when there is one), unbinds, takes a RETURN throw.
Ptr apply_held(const HeldPosition& def, uint16_t base, unsigned n, derived::Form* form = nullptr);
// A call of the definition at `v` in `space` (as located) from the form at p, after the
// form's poll point: its operands, then its application.
Ptr call_from_code(uint16_t v, int space, uint16_t p);

// ---- Primitives answered inline ----

// The function cell of a built-in primitive: while a symbol's cell holds it, the
// evaluator may give that primitive's answer without calling it.
consteval uint16_t builtin_cell(const char* name) { return uint16_t(primitive_atom(name) + 1); }

// The value of a single-word integer.
inline bool small_value(Ptr x, int32_t* v) {
  if (x < atom_end() || x >= cons_boundary()) return false;
  const uint16_t t = number_tag(x);
  if ((t & ~tag::NEGATIVE) != tag::BASE) return false;
  const int32_t m = fcell(x);
  *v = (t & tag::NEGATIVE) ? -m : m;
  return true;
}

// The integer object of a single-word value when it exists already; 0 otherwise (the
// primitive then makes it).
inline Ptr existing_small(int32_t v) {
  if (uint32_t(v + 65535) > 2 * 65535u) return 0;
  if (Ptr p = indexed_small_value(v)) return p;
  return find_small_int_slow(uint16_t(v < 0 ? -v : v), v < 0);
}

// The answer of the built-in primitive with cell `cell` to the n arguments at `base`,
// for the cases answered without calling it (small integers, predicates); false when
// the primitive must be called.
bool answer_inline_at(uint16_t cell, uint16_t base, unsigned n, Ptr* r);

}  // namespace seglisp::condensed
