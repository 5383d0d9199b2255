// The top level and DRIVER: the read-eval-print loop with its history variables. Every
// hook goes through a symbol: the value of DRIVER, the functions READ, EVAL, WRITE and
// BREAK, so a program may replace any of them.
#include "eval/top_level.h"

#include "eval/eval_internal.h"
#include "io/console.h"
#include "io/files.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "pc/pc.h"
#include "text/text.h"

namespace seglisp {

namespace {

void write_value(Ptr v) {
  Protect kept(v);
  DynamicBinding nl(sym::AUTO_NEWLINE, T);
  call(sym::WRITE, kept[0], T);
}

// The prompt and the new lines around a step are the console's, whatever file the
// program writes to.
void write_prompt() {
  OutputSelection console(T);
  out_newline();
  uint8_t level = sysbyte(sv::BREAK_DEPTH);
  if (level != 0) out_char(uint8_t("0123456789ABCDEF"[level & 0xF]));
  out_text("$ ");
}


}  // namespace

Ptr read_eval_print(Ptr source, bool print) {
  Protect p(source, NIL);
  // READ returns this fresh cons only at the end of the input. (A 0 word on the argument
  // stack would read as a code-space mark to the collector.)
  p.set(1, cons(NIL, NIL));
  return read_eval_print_step(p[0], p[1], print, true);
}

Ptr read_eval_print_step(Ptr source, Ptr end_marker, bool print, bool history) {
  Protect p(source, NIL, NIL, end_marker);  // source, expression, value, end-of-input marker
  {
    DynamicBinding tab(sym::TAB_EXPAND, T);
    p.set(1, call(sym::READ, p[0], T, p[3]));
  }
  if (p[1] == p[3]) return 0;
  if (!history) {
    p.set(2, call(sym::EVAL, p[1]));
    if (print) write_value(p[2]);
    return p[2];
  }
  set_value(sym::MINUS, p[1]);
  auto shift_expressions = [] {
    set_value(sym::PLUS3, value(sym::PLUS2));
    set_value(sym::PLUS2, value(sym::PLUS));
    set_value(sym::PLUS, value(sym::MINUS));
  };
  try {
    p.set(2, call(sym::EVAL, p[1]));
  } catch (ThrowSignal&) {
    shift_expressions();
    throw;
  }
  shift_expressions();
  set_value(sym::TIMES3, value(sym::TIMES2));
  set_value(sym::TIMES2, value(sym::TIMES));
  set_value(sym::TIMES, p[2]);
  if (print) write_value(p[2]);
  return p[2];
}

namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

void report_file_not_found(uint16_t slot, size_t at) {
  if (platform::settings().script) {
    Ptr tail = stack_word(slot);
    const char* b = reinterpret_cast<const char*>(pname_bytes(tail));
    size_t end = at;
    while (end < pname_length(tail) && !is_blank(uint8_t(b[end]))) ++end;
    console_error_text("File not found: " + std::string(b + at, end - at) + "\n");
    g_seg.kernel[kvar::EXIT_CODE] = 1;
    throw HostExit{1};
  }
  OutputSelection console(T);
  out_newline();
  out_text("File not found");
  out_char(kBell);
}

// Loads every file that the words of the symbol in `slot` name, in order. LOAD gets the
// text from the word on: a memory image takes the words after its name as its command
// tail (and does not come back), a source file only its name.
void load_named_files(uint16_t slot) {
  size_t at = 0;
  for (;;) {
    Ptr tail = stack_word(slot);
    const size_t len = pname_length(tail);
    while (at < len && is_blank(pname_bytes(tail)[at])) ++at;
    if (at >= len) return;
    std::string text(reinterpret_cast<const char*>(pname_bytes(tail)) + at, len - at);
    Ptr rest = intern(text);
    if (is_file_name(rest) && call(builtin_atom("LOAD"), rest) == NIL) report_file_not_found(slot, at);
    tail = stack_word(slot);
    while (at < pname_length(tail) && !is_blank(pname_bytes(tail)[at])) ++at;
  }
}

// (DRIVER file): loads the files named (every word of the argument, in order), then
// reads, evaluates and prints until a RETURN or end-of-file throw reaches it.
Ptr prim_driver(Args a) {
  StackMark mark = mark_stacks();
  bool loading = a[0] != NIL && is_symbol(a[0]);
  for (;;) {
    try {
      if (loading) {
        loading = false;
        load_named_files(a.base);
        // A script ends when its files are loaded, with the code of the last SYSTEM: the
        // throw goes back to the top level by the throw flag, as SYSTEM's own does.
        if (platform::settings().script) {
          restore_stacks(mark);
          start_throw(SYSTEM, NIL);
          return NIL;
        }
      }
      for (;;) {
        write_prompt();
        read_eval_print(T, true);
        OutputSelection console(T);
        out_fresh_line();
      }
    } catch (ThrowSignal&) {
      restore_stacks(mark);
      Ptr tag = throw_tag();
      if (tag == ERR_END_OF_FILE || tag == RETURN) return take_throw();
      if (tag != DRIVER) throw;
      take_throw();
    }
  }
}

}  // namespace

Ptr prim_system(Args a) {
  std::optional<int64_t> code = int_value(a[0]);
  if (code && *code >= 0 && *code <= 255) g_seg.kernel[kvar::EXIT_CODE] = uint8_t(*code);
  start_throw(SYSTEM, NIL);
  return NIL;
}

int exit_code() { return g_seg.kernel[kvar::EXIT_CODE]; }

void reset_stacks_for_top_level() {
  g_stk.top = kArgStackBase;
  set_sysvar(sv::CODE_SPACE_INDEX, 0);
  refresh_bases();
  g_stk.msp = sysvar(sv::CODE_START);
  if (throw_in_progress()) take_throw();
  set_sysbyte(sv::BREAK_DEPTH, 0);
}

int top_level(Ptr first_argument) {
  Ptr arg = first_argument;
  for (;;) {
    reset_stacks_for_top_level();
    push(arg);  // the argument survives the call's allocations in its slot
    bool thrown = false;
    try {
      // The driver's throws come back by the throw flag or as a ThrowSignal.
      const uint16_t slot = g_stk.top;
      push(value(DRIVER));
      push(stack_word(uint16_t(slot - 2)));
      apply_on_stack(slot, 1);
      thrown = throw_in_progress();
    } catch (ThrowSignal&) {
      thrown = true;
    }
    arg = NIL;
    while (thrown) {
      thrown = false;
      Ptr tag = throw_tag();
      if (tag == SYSTEM) return exit_code();
      if (tag != ERR_MEMORY_FULL && tag != ERR_DISK_FULL) break;
      if (tag == ERR_MEMORY_FULL) {
        release_memory_reserve();
        OutputSelection console(T);
        out_fresh_line();
        print_gc_statistics("GC: ");
      }
      reset_stacks_for_top_level();
      try {
        call(BREAK, NIL, tag);
      } catch (ThrowSignal&) {
        thrown = true;
      }
    }
  }
}

namespace {
constexpr Primitive kTable[] = {{"DRIVER", prim_driver}};
}  // namespace

const std::span<const Primitive> kTopLevelPrimitives{kTable};

}  // namespace seglisp
