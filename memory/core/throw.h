// Throws, the error entry and leaving the host program.
#pragma once
#include "memory/object_model.h"

namespace seglisp {

// ---- Error entry (eval/errors.cpp: BREAK is reached through its function cell) ----
// Calls BREAK through its function cell with the object and the error atom; the value
// BREAK returns is handed back.
Ptr signal_error(Ptr error_atom, Ptr object);
// Builds (name a1 ..) and signals; with error_atom 0 the words are instead applied as a
// function call (the trap functions of the numeric primitives).
Ptr error_form(Ptr error_atom, Ptr name);
Ptr error_form(Ptr error_atom, Ptr name, Ptr a1);
Ptr error_form(Ptr error_atom, Ptr name, Ptr a1, Ptr a2);

// ---- Throws (throw.cpp) ----
// Thrown (as a C++ exception) while a Lisp throw is in progress. The tag is the value of
// *THROW-TAG*, the thrown value the throw-in-progress word of the system-variable block.
struct ThrowSignal {};
[[noreturn]] void lisp_throw(Ptr tag, Ptr value);
[[noreturn]] void error_throw(Ptr error_atom);  // tag the atom itself, value NIL
Ptr take_throw();                               // leaves the throw state, returns the value
Ptr throw_tag();
bool throw_in_progress();

// Leaving the host program (end of piped input, SYSTEM at the top level).
struct HostExit {
  int code;
};

}  // namespace seglisp
