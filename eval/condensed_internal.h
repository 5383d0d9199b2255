// Shared by the condensed evaluator and the code entries of the special forms: reading
// code words and operands at a form's position, and the evaluation steps the entries call.
// Positions kept across anything that can allocate or run Lisp code are held by a
// HeldPosition.
#pragma once
#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/initial_atoms.h"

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

}  // namespace seglisp::condensed
