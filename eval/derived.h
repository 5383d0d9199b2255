// The derived execution form of condensed LAMBDA definitions (derived.cpp): the shape of
// a definition's code decoded once into host structures, run in place of the condensed
// evaluator's walk of the code words. The code stays the only truth: every word the
// form needs is read from the code when it runs.
#pragma once
#include <cstdint>

#include "memory/code_epoch.h"
#include "memory/memory.h"

namespace seglisp::derived {

// What the condensed evaluator sees of a form; the rest is derived.cpp's.
struct Form {
  uint32_t rewrites = 0;  // g_code_epochs.rewrites when it was decoded
};

// False when SEGLISP_DERIVED=0 switches the derived forms off.
extern const bool g_enabled;

// The derived form of the LAMBDA definition at offset v of the current code space (the
// caller has located it there), decoded on first use; nullptr when it has none (the
// switch SEGLISP_DERIVED=0, more than one code space, or code it does not decode).
Form* form_for(uint16_t v);
// True while `form` still describes its code: nothing has written code in place since it
// was decoded.
inline bool current(const Form* form) { return form->rewrites == g_code_epochs.rewrites; }
// Runs the body of the definition described by `form`, whose offset is held by the
// newest HeldPosition, its parameters bound: the condensed evaluator's apply step.
Ptr run_definition(Form* form);

// The derived form of the spread LAMBDA definition at cell, in the current code space,
// or nullptr (then the general application applies it). A caller may keep it while the
// cell, g_code_epochs.moves and current(form) stay as they were.
Form* spread_form(uint16_t cell);
// The application of that definition to the n arguments from base, as the general
// application makes it: the same holds, bindings, stack check, body and unbinding.
Ptr apply_form(Form* form, uint16_t cell, uint16_t base, unsigned n);

}  // namespace seglisp::derived
