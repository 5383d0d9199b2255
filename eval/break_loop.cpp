// BREAK, the break loop that every error enters, answered with one key; and the other
// entries of the error protocol: CONSOLE-BREAK, UNDEFINED, RESTART.
#include <cctype>

#include "eval/eval_internal.h"
#include "eval/top_level.h"
#include "io/console.h"
#include "memory/layout.h"
#include "pc/pc.h"
#include "text/text.h"

namespace seglisp {

namespace {

constexpr const char* kBreakPrompt = "Continue, Break, Abort, Top-level, Restart, System? ";
constexpr unsigned kKeyPolls = 5000;

int upper_key() {
  int k = console_read_key();
  return (k >= 'a' && k <= 'z') ? k - 0x20 : k;
}

void echo_key(int k) {
  out_char(uint8_t(k));
  out_newline();
}

bool confirmed() {
  out_text("Are you sure (Y/N)? ");
  int k = upper_key();
  if (k < kExtendedKey) echo_key(k);
  return k == 'Y';
}

// B: a nested DRIVER with BREAK holding the object and the level raised.
Ptr nested_driver(uint16_t object_slot) {
  DynamicBinding b(BREAK, stack_word(object_slot));
  set_sysbyte(sv::BREAK_DEPTH, uint8_t(sysbyte(sv::BREAK_DEPTH) + 1));
  struct Lower {
    ~Lower() { set_sysbyte(sv::BREAK_DEPTH, uint8_t(sysbyte(sv::BREAK_DEPTH) - 1)); }
  } lower;
  return call(DRIVER);
}

// The dialogue with the user: header, prompt, bell and echoed keys go to the console,
// whatever file is selected for output. Returns the key that ends it (C or B) or throws.
int break_dialogue(Args a) {
  OutputSelection console(T);
  Ptr message = a[1];
  if (is_atom(message) && message != NIL) {
    call(sym::TERPRI, NIL, T);
    call(sym::PRINC, a[1], T);
    out_text(" Break: ");
    call(sym::WRITE, a[0], T);
  }
  for (;;) {
    out_newline();
    out_text(kBreakPrompt);
    bool waited = false;
    for (unsigned i = 0; i < kKeyPolls && !waited; ++i) {
      console_poll_keyboard();
      waited = console_key_waiting();
    }
    if (!waited) out_char(kBell);
    for (;;) {
      int k = upper_key();
      switch (k) {
        case 'C':
        case 'B': echo_key(k); return k;
        // Leaving the expression drops the rest of the line it was read from.
        case 'A': echo_key(k); discard_console_line_rest(); lisp_throw(DRIVER, a[0]);
        case 'T': echo_key(k); discard_console_line_rest(); lisp_throw(NIL, a[0]);
        case 'R':
          echo_key(k);
          if (confirmed()) throw RestartSignal{};
          break;
        case 'S':
          echo_key(k);
          if (confirmed()) lisp_throw(SYSTEM, NIL);
          break;
        default:
          out_char(kBell);
          continue;
      }
      break;  // an unconfirmed R or S: back to the prompt
    }
  }
}

// Batch and script modes: no dialogue. The header goes to standard error and the program
// ends at once with status 1, its files closed as SYSTEM closes them.
[[noreturn]] void end_batch_on_error(Args a) {
  std::string header;
  {
    ConsoleCapture capture(&header);
    OutputSelection console(T);
    Ptr message = a[1];
    if (is_atom(message) && message != NIL) {
      call(sym::PRINC, a[1], T);
      out_text(" Break: ");
    }
    call(sym::WRITE, a[0], T);
    out_newline();
  }
  console_error_text(header);
  constexpr uint8_t kBatchErrorStatus = 1;
  g_seg.kernel[kvar::EXIT_CODE] = kBatchErrorStatus;
  throw HostExit{kBatchErrorStatus};
}

Ptr prim_break(Args a) {
  if (platform::settings().batch) end_batch_on_error(a);
  console_discard_typeahead();
  // The nested DRIVER of B runs with the program's own output selection.
  if (break_dialogue(a) == 'B') return nested_driver(a.base);
  return a[0];
}

Ptr prim_console_break(Args) { return signal_error(ERR_CONSOLE_INTERRUPT, NIL); }

// (UNDEFINED function arg ..) reports (function arg ..).
Ptr prim_undefined(Args a) {
  push(NIL);
  uint16_t acc = uint16_t(g_stk.top - 2);
  for (unsigned i = a.count; i-- > 0;) set_stack_word(acc, cons(a[i], stack_word(acc)));
  return signal_error(ERR_UNDEFINED_FUNCTION, stack_word(acc));
}

Ptr prim_restart(Args) { throw RestartSignal{}; }

constexpr Primitive kTable[] = {{"BREAK", prim_break},
                                {"CONSOLE-BREAK", prim_console_break},
                                {"UNDEFINED", prim_undefined},
                                {"RESTART", prim_restart}};
}  // namespace

const std::span<const Primitive> kBreakPrimitives{kTable};

}  // namespace seglisp
