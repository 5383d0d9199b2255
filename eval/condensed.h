// The condensed-code engine as the list evaluator sees it: a function cell that is even
// and at or above the cons boundary is the code offset of a condensed definition.
#pragma once
#include "memory/memory.h"

namespace seglisp {

// Type words of definitions.
constexpr uint16_t kTypeLambda = 0x105, kTypeNlambda = 0x107, kTypeMacro = 0x109;

// The type word of the definition at `cell` (LAMBDA, NLAMBDA or MACRO type word), or 0
// when the cell does not point at a definition header.
uint16_t definition_type(uint16_t cell);
// Calls from EVAL: `form` is the whole form (fn . args), unevaluated.
Ptr condensed_call_from_eval(uint16_t cell, Ptr form);
// Calls from APPLY/FUNCALL: evaluated arguments in the nargs slots above fn_slot.
Ptr condensed_call_from_apply(uint16_t cell, uint16_t fn_slot, unsigned nargs);
// The definition as list structure (what GETD returns). Allocates.
Ptr definition_as_list(uint16_t cell);
// Condenses a LAMBDA, NLAMBDA or MACRO expression into a new definition and returns its
// code offset, or 0 when the expression is not one (SET-MACRO-CHAR). Allocates.
uint16_t condense_definition(Ptr expr);
// Hands a replaced function-cell or macro-table value to the code-space reclamation.
void reclaim_definition(uint16_t old_value);

}  // namespace seglisp
