// The special forms, in the order of their descriptors: each has a list entry, which the
// list evaluator calls with the whole form, and a code entry, which the condensed
// evaluator calls with the form's position in condensed code.
#pragma once
#include "eval/eval.h"
#include "memory/initial_atoms.h"

namespace seglisp {

using SpecialListEntry = Ptr (*)(Ptr form);
using SpecialCodeEntry = Ptr (*)(uint16_t form_position);
struct SpecialForm {
  const char* name;  // nullptr for entry 0, the undefined function
  SpecialListEntry list;
  SpecialCodeEntry code;
};
// Indexed by special_index(descriptor): entry k holds the descriptor 0x1A8 + 4k, entry 0
// every function cell that designates nothing.
extern const SpecialForm kSpecialForms[kSpecialFormCount + 1];
inline const SpecialForm& special_form(uint16_t descriptor) {
  return kSpecialForms[special_index(descriptor)];
}

namespace list_entry {
Ptr undefined(Ptr form);
Ptr quote_form(Ptr form);
Ptr comment_form(Ptr form);
Ptr cond_form(Ptr form);
Ptr loop_form(Ptr form);
Ptr progn_form(Ptr form);
Ptr prog1_form(Ptr form);
Ptr if_form(Ptr form);
Ptr and_form(Ptr form);
Ptr or_form(Ptr form);
Ptr setq_form(Ptr form);
Ptr psetq_form(Ptr form);
Ptr pop_form(Ptr form);
Ptr push_form(Ptr form);
Ptr incq_form(Ptr form);
Ptr decq_form(Ptr form);
Ptr catch_form(Ptr form);
Ptr unwind_protect_form(Ptr form);
Ptr defun_form(Ptr form);
Ptr defmacro_form(Ptr form);
}  // namespace list_entry

namespace code_entry {
Ptr undefined(uint16_t form_position);
Ptr quote_form(uint16_t form_position);
Ptr comment_form(uint16_t form_position);
Ptr cond_form(uint16_t form_position);
Ptr loop_form(uint16_t form_position);
// LOOP's code entry with its first pass starting at the body word at `resume` (from the
// beginning when it is 0).
Ptr loop_resumed(uint16_t form_position, uint16_t resume);
Ptr progn_form(uint16_t form_position);
Ptr prog1_form(uint16_t form_position);
Ptr if_form(uint16_t form_position);
Ptr and_form(uint16_t form_position);
Ptr or_form(uint16_t form_position);
Ptr setq_form(uint16_t form_position);
Ptr psetq_form(uint16_t form_position);
Ptr pop_form(uint16_t form_position);
Ptr push_form(uint16_t form_position);
Ptr incq_form(uint16_t form_position);
Ptr decq_form(uint16_t form_position);
Ptr catch_form(uint16_t form_position);
Ptr unwind_protect_form(uint16_t form_position);
Ptr defun_form(uint16_t form_position);
Ptr defmacro_form(uint16_t form_position);
}  // namespace code_entry

}  // namespace seglisp
