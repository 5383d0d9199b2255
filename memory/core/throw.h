// Throws, the error entry and leaving the host program.
#pragma once
#include "memory/object_model.h"

namespace seglisp {

// ---- Error entry (eval/errors.cpp: BREAK is reached through its function cell) ----
// Calls BREAK through its function cell with the object and the error atom; the value
// BREAK returns is handed back.
Ptr signal_error(Ptr error_atom, Ptr object);
// The errors signalled so far: code that must know whether BREAK ran meanwhile compares it.
extern unsigned long g_errors_signalled;
// Builds (name a1 ..) and signals; with error_atom 0 the words are instead applied as a
// function call (the trap functions of the numeric primitives).
Ptr error_form(Ptr error_atom, Ptr name);
Ptr error_form(Ptr error_atom, Ptr name, Ptr a1);
Ptr error_form(Ptr error_atom, Ptr name, Ptr a1, Ptr a2);

// ---- Throws (throw.cpp) ----
// A throw in progress is the throw-in-progress word of the system-variable block (the
// thrown value; 0 when none, since no Lisp pointer is 0) with its tag in *THROW-TAG*.
// The evaluator carries it by returning: every step that gets a value back looks at
// throw_in_progress() and returns at once, a definition unbinds and passes it on, CATCH
// takes it when the tag matches. C++ code that calls Lisp without looking at the word
// goes through call(), which turns a throw still in progress into a ThrowSignal, so no
// C++ caller goes on with the meaningless value; the evaluator turns a ThrowSignal back
// into the word wherever it catches one (lambda application, CATCH, UNWIND-PROTECT).
struct ThrowSignal {};
inline bool throw_in_progress() { return sysvar(sv::THROW_FLAG) != 0; }
// Enters the throw state and returns: for primitives, whose callers look at the word.
void start_throw(Ptr tag, Ptr value);
// Enters the throw state and unwinds the C++ stack at once: for code deep in C++.
[[noreturn]] void lisp_throw(Ptr tag, Ptr value);
[[noreturn]] void error_throw(Ptr error_atom);  // tag the atom itself, value NIL
// Unwinds as a ThrowSignal when a throw is in progress.
inline void raise_pending_throw() {
  if (throw_in_progress()) throw ThrowSignal{};
}
Ptr take_throw();                               // leaves the throw state, returns the value
Ptr throw_tag();
// Checking builds: an evaluation or a call that starts while a throw is in progress is a
// caller that did not look; it ends the program at once.
#ifdef SEGLISP_CHECK_GUARDS
[[noreturn]] void throw_pending_fault(const char* where);
inline void check_no_throw(const char* where) {
  if (throw_in_progress()) throw_pending_fault(where);
}
#else
inline void check_no_throw(const char*) {}
#endif

// Leaving the host program (end of piped input, SYSTEM at the top level).
struct HostExit {
  int code;
};

}  // namespace seglisp
