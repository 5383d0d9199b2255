// The evaluator's interface to every other subsystem: evaluation, application, the
// primitive calling protocol, errors and throws.
#pragma once
#include <span>

#include "memory/memory.h"

namespace seglisp {

// ---- Primitive calling protocol ----
// A primitive is entered with its frame on the argument stack: `count` argument words
// from `base`. Missing arguments read as NIL; the stack top is past the frame while the
// primitive runs and is reset to `base` when it returns. Each read is a fresh load.
struct Args {
  uint16_t base;
  uint16_t count;
  Ptr operator[](unsigned i) const {
    return i < count ? stack_word(uint16_t(base + 2 * i)) : NIL;
  }
  void set(unsigned i, Ptr v) const { set_stack_word(uint16_t(base + 2 * i), v); }
  bool has(unsigned i) const { return i < count; }
};
using PrimitiveFn = Ptr (*)(Args);
struct Primitive {
  const char* name;
  PrimitiveFn fn;
};

// One table per subsystem (registered at cold start by name; the function-cell number
// of a built-in primitive is its atom's pointer + 1, stable across builds and images).
extern const std::span<const Primitive> kEvalPrimitives;
extern const std::span<const Primitive> kMemoryPrimitives;
extern const std::span<const Primitive> kListPrimitives;
extern const std::span<const Primitive> kNumberPrimitives;
extern const std::span<const Primitive> kTextPrimitives;
extern const std::span<const Primitive> kIoPrimitives;
extern const std::span<const Primitive> kDefinitionPrimitives;
extern const std::span<const Primitive> kMappingPrimitives;
extern const std::span<const Primitive> kTopLevelPrimitives;
extern const std::span<const Primitive> kBreakPrimitives;
extern const std::span<const Primitive> kFilePrimitives;     // io/files_primitives.cpp
extern const std::span<const Primitive> kExecutePrimitives;  // eval/execute.cpp
extern const std::span<const Primitive> kMachinePrimitives;  // io/machine_access.cpp
extern const std::span<const Primitive> kTimeTonePrimitives;  // io/time_tone.cpp
extern const std::span<const Primitive> kImagePrimitives;    // memory/image.cpp

// The paragraph of the program's environment block (word 0x2C of the prefix), made from
// the host environment the first time after a start; 0 when there is no room for it.
uint16_t environment_paragraph();

// Installs every primitive's function cell; called by the cold start.
void register_primitives();
// The primitive behind an odd function cell, or nullptr.
PrimitiveFn primitive_for_cell(uint16_t cell);

// ---- Evaluation (eval.cpp) ----
Ptr eval(Ptr form);                       // the list evaluator
Ptr eval_body(Ptr body, Ptr start = NIL);  // the body rule with implicit clauses

// ---- Application (apply.cpp) ----
// Applies the function in the slot at `fn_slot` to the `nargs` words above it (already
// evaluated; nothing is evaluated again). The slots are dropped on return.
Ptr apply_on_stack(uint16_t fn_slot, unsigned nargs);
// Fixed forms: function plus up to three arguments.
Ptr call(Ptr fn);
Ptr call(Ptr fn, Ptr a);
Ptr call(Ptr fn, Ptr a, Ptr b);
Ptr call(Ptr fn, Ptr a, Ptr b, Ptr c);
// Lambda application of a lambda expression or condensed definition to the frame
// [base, base + 2n): binds, checks the stack, runs the body, unbinds.
Ptr apply_lambda_expr(Ptr lambda_list, Ptr body, uint16_t base, unsigned n);

// ---- Errors (errors.cpp) ----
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

// ---- Poll points and the stack check (poll.cpp) ----
void poll_now();
inline void poll_point() {
  uint8_t n = sysbyte(sv::POLL_COUNTDOWN);
  if (n > 1) { set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(n - 1)); return; }
  poll_now();
}
void stack_check_slow();
inline void stack_check() {
  if (int(g_stk.top) + 0x200 >= int(g_stk.msp)) stack_check_slow();
}

// Symbols of the kernel variables, found once at cold start.
namespace sym {
extern Ptr THROW_TAG, INTERRUPT_HOOK, GCHOOK, GCSTAT, FREE_LIST, READ, EVAL, WRITE,
    TERPRI, PRINC, PLUS, MINUS, TIMES, PLUS2, PLUS3, TIMES2, TIMES3, TAB_EXPAND,
    AUTO_NEWLINE, INPUT_FILE, OUTPUT_FILE, IGNORE_CASE, READ_UPCASE, PRINT_ESCAPE,
    PRINT_DOWNCASE, PRINT_BASE, READ_BASE, PRINT_POINT, EXACT_MODE, CONSOLE_BREAK, LIST,
    LIST_STAR, CAR, CDR, SETQ, PSETQ, POP, PUSH, INCQ, DECQ, CONDENSE, LOAD_VERBOSE;
}
void find_kernel_symbols();

}  // namespace seglisp
