// Shared between the evaluator's files.
#pragma once
#include "eval/eval.h"
#include "eval/special_forms.h"

namespace seglisp {

// The list entry of the special form a function cell designates (the undefined
// function's for any other cell).
inline SpecialListEntry special_entry(uint16_t descriptor) { return special_form(descriptor).list; }

// Evaluates the arguments of a form into fresh slots at the stack top (left to right,
// each slot holding the rest of the list while its element is evaluated). Returns the
// number of slots filled.
unsigned eval_args_to_stack(Ptr args);
// Pushes the arguments unevaluated.
unsigned push_args(Ptr args);
// Replaces the n slots from `base` by one slot holding the list of them. Allocates.
void collect_slots_into_list(uint16_t base, unsigned n);
// Calls UNDEFINED with the function and the unevaluated arguments of a form.
Ptr undefined_call(Ptr fn, Ptr args);
// Applies a lambda expression (LAMBDA/NLAMBDA/MACRO ll . body) kept in the slot at
// `expr_slot` to the arguments of a form: evaluated or not.
Ptr apply_expr_to_form_args(uint16_t expr_slot, Ptr args, bool evaluate);
// Raises "Memory Full" if n more slots would reach the stack reserve.
void ensure_stack_slots(unsigned n);
// Stores the definition under the symbol (PUTD). Allocates.
Ptr putd(Ptr symbol, Ptr definition);
// Turns an applied macro's argument list into the form (F 'a1 ..). Allocates.
Ptr quoted_call_form(Ptr fn, uint16_t first_arg_slot, unsigned nargs);
bool is_constant_form(Ptr x);
// MAPCAR (mapping.cpp), which definitions call by name while its head holds it.
Ptr mapcar_primitive(Args a);

// ---- CATCH and UNWIND-PROTECT, shared by the list and code entries ----
// The end of CATCH: a throw in progress is taken when the catch tag is NIL or the
// throw's tag; otherwise the body value, or the throw, goes on.
inline Ptr catch_end(Ptr tag, Ptr v) {
  if (throw_in_progress() && (tag == NIL || tag == throw_tag())) return take_throw();
  return v;
}
// Before the cleanup forms of UNWIND-PROTECT: a throw in progress is taken into the two
// slots from `slots` (tag, value); true when there was one.
inline bool set_aside_throw(uint16_t slots) {
  if (!throw_in_progress()) return false;
  set_stack_word(slots, throw_tag());
  set_stack_word(uint16_t(slots + 2), take_throw());
  return true;
}
// After them: the set-aside throw starts again, unless the cleanup forms started a throw
// of their own, which goes on in its place. Without a throw the value is the form's,
// kept in the first slot.
inline Ptr unwind_protect_end(bool thrown, uint16_t slots) {
  if (throw_in_progress()) return NIL;
  if (!thrown) return stack_word(slots);
  start_throw(stack_word(slots), stack_word(uint16_t(slots + 2)));
  return NIL;
}

}  // namespace seglisp
