// Input sources: one delivery routine for the console line, the open input files and the
// strings of READ-FROM-STRING, the frame of every reading primitive (source selection and
// the end-of-input protocol), and the character-level reading primitives.
#include <iterator>
#include <string>

#include "io/console.h"
#include "io/files.h"
#include "memory/layout.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace seglisp::text {

namespace {

// Reader and input state; all of it is global, shared by nested reads.
struct InputState {
  bool inside = false;        // an object has begun: end of input is an error
  bool string_mode = false;   // READ-FROM-STRING is running
  uint16_t string_index = 0;  // 0xFFFF: the CR between two strings was given back
  bool string_given_back = false;
  bool console_given_back = false;
  int pending_scan = -1;      // READ-BYTE: the scan code after the 255 of an extended key
};
InputState g_in;

constexpr uint16_t kCrGivenBack = 0xFFFF;

// String mode: the first element of *READ-STRINGS* at the string index.
int next_string_char() {
  g_in.string_given_back = false;
  Ptr strings = value(atom::READ_STRINGS);
  if (g_in.string_index == kCrGivenBack) {
    g_in.string_index = 0;
    return 0x0D;
  }
  if (!is_cons(strings)) return -1;
  Ptr s = car(strings);
  uint16_t len = is_symbol(s) ? pname_length(s) : 0;
  if (g_in.string_index < len) return pname_bytes(s)[g_in.string_index++];
  Ptr rest = cdr(strings);
  set_value(atom::READ_STRINGS, rest);
  if (is_cons(rest)) {
    g_in.string_index = 0;
    return 0x0D;
  }
  return -1;
}

void give_back_string_char() {
  if (g_in.string_given_back) return;
  g_in.string_given_back = true;
  g_in.string_index = g_in.string_index == 0 ? kCrGivenBack : uint16_t(g_in.string_index - 1);
}

}  // namespace

bool in_string_mode() { return g_in.string_mode; }
void set_inside(bool on) { g_in.inside = on; }
bool inside() { return g_in.inside; }

int next_char() {
  if (uint16_t rec = reading_record()) return file_next_char(rec);
  if (g_in.string_mode) return next_string_char();
  g_in.console_given_back = false;
  return console_read_char();
}

void give_back() {
  if (uint16_t rec = reading_record()) return file_unread_char(rec);
  if (g_in.string_mode) return give_back_string_char();
  if (g_in.console_given_back) return;
  g_in.console_given_back = true;
  console_unread_char();
}

void end_of_input() { error_throw(ERR_END_OF_FILE); }

Ptr reader_error(Ptr error_atom, Ptr object) {
  // The break loop talks to the console: string mode is suspended while BREAK runs, and
  // the read goes on where it was when BREAK returns.
  struct Suspend {
    InputState saved = g_in;
    Protect strings{value(atom::READ_STRINGS)};
    Suspend() { g_in.string_mode = false; }
    ~Suspend() {
      g_in.inside = saved.inside;
      g_in.string_mode = saved.string_mode;
      g_in.string_index = saved.string_index;
      g_in.string_given_back = saved.string_given_back;
      if (saved.string_mode) set_value(atom::READ_STRINGS, strings[0]);
    }
  } suspend;
  return signal_error(error_atom, object);
}

void clear_console_input() {
  console_poll_keyboard();
  console_discard_all_typed_keys();
  console_discard_line();
  g_in.console_given_back = false;
  g_in.pending_scan = -1;
}

}  // namespace seglisp::text

void seglisp::discard_console_line_rest() {
  console_discard_line();
  text::g_in.console_given_back = false;
  text::g_in.pending_scan = -1;
}

namespace seglisp::text {

uint8_t need_char(bool in_object) {
  int c = next_char();
  if (c >= 0) return uint8_t(c);
  if (in_object) set_inside(true);
  end_of_input();
}

namespace {

// The source selection of one reading primitive: restored on every way out.
class InputSelection {
 public:
  explicit InputSelection(Ptr source)
      : m_record(current_input_record()), m_selected(reading_record()),
        m_had_record(current_input_record() != 0), m_saved(value(sym::INPUT_FILE)) {
    if (source == NIL) return;
    uint16_t rec = is_symbol(source) && source != T ? find_input_record(source) : 0;
    set_sysvar(sv::CUR_INPUT, rec);
    set_value(sym::INPUT_FILE, rec ? T : NIL);
    m_selected.set(rec);
  }
  ~InputSelection() {
    set_sysvar(sv::CUR_INPUT, m_record.get());
    // A selected file closed meanwhile leaves the console selected.
    set_value(sym::INPUT_FILE, m_record.get() == 0 && m_had_record ? NIL : m_saved[0]);
  }
  uint16_t selected() const { return m_selected.get(); }

 private:
  HeldRecord m_record;
  HeldRecord m_selected;
  bool m_had_record;
  Protect m_saved;
};

}  // namespace

Ptr run_reading(Args a, unsigned source_slot, unsigned eof_slot, ReadBody body,
                bool eof_handling) {
  if (!eof_handling) {
    InputSelection sel(a[source_slot]);
    return body(a);
  }
  set_inside(false);
  uint16_t selected;
  {
    InputSelection sel(a[source_slot]);
    selected = sel.selected();
    StackMark mark = mark_stacks();
    try {
      EndOfInputReturns end;
      Ptr r = body(a);
      if (!end.met()) return r;
      // The end met before an object: left as taking its throw here leaves it.
      start_throw(ERR_END_OF_FILE, NIL);
      restore_stacks(mark);
      take_throw();
    } catch (ThrowSignal&) {
      if (throw_tag() != ERR_END_OF_FILE) throw;
      restore_stacks(mark);
      take_throw();
    }
  }
  if (!inside() && a[eof_slot] != NIL) return a[eof_slot + 1];
  Ptr name = selected ? record_name_symbol(selected) : NIL;
  return reader_error(ERR_END_OF_FILE, name);
}

namespace {

// ---- The reading primitives ----

Ptr body_read(Args) { return read_object_here(false); }
Ptr body_read_atom(Args) { return read_object_here(true); }

// The line is built in the token buffer as it is read.
Ptr body_read_line(Args) {
  int c = next_char();
  if (c < 0) end_of_input();
  token_begin();
  while (c >= 0 && c != 0x0D && c != 0x0A) {
    token_add(uint8_t(c));
    c = next_char();
  }
  if (c == 0x0D && reading_record() != 0) {
    int d = next_char();
    if (d >= 0 && d != 0x0A) give_back();
  }
  return token_intern(false);
}

Ptr body_read_char(Args) { return char_symbol(need_char(false)); }

// One byte without the end-of-file character, TAB expansion or the input mask; at the
// console, the rest of the line first, then one key without line editing.
Ptr body_read_byte(Args) {
  if (uint16_t rec = reading_record()) {
    int c = file_next_char(rec, true);
    if (c < 0) end_of_input();
    return small_int(uint16_t(c), false);
  }
  if (g_in.string_mode) return small_int(need_char(false), false);
  if (g_in.pending_scan >= 0) {
    int s = g_in.pending_scan;
    g_in.pending_scan = -1;
    return small_int(uint16_t(s), false);
  }
  if (g_in.console_given_back || console_line_pending()) return small_int(need_char(false), false);
  int k = console_read_key();
  if (k >= kExtendedKey) {
    g_in.pending_scan = (k - kExtendedKey) & 0xFF;
    return small_int(0xFF, false);
  }
  return small_int(uint16_t(k & 0xFF), false);
}

// PEEK-CHAR's peek type is its first argument; the frame reads source and eof from 1.
Ptr body_peek_char(Args a) {
  Ptr type = a[0];
  int want = -1;
  if (type != NIL && type != T) {
    if (!is_symbol(type) || pname_length(type) == 0) return NIL;
    want = pname_bytes(type)[0];
  }
  for (;;) {
    uint8_t c = need_char(false);
    bool stop = type == NIL || (type == T ? !(attribute(c) & attr::WHITE) : c == want);
    if (stop) {
      give_back();
      return char_symbol(c);
    }
  }
}

Ptr prim_read(Args a) { return run_reading(a, 0, 1, body_read); }
Ptr prim_read_atom(Args a) { return run_reading(a, 0, 1, body_read_atom); }
Ptr prim_read_line(Args a) { return run_reading(a, 0, 1, body_read_line); }
Ptr prim_read_char(Args a) { return run_reading(a, 0, 1, body_read_char); }
Ptr prim_read_byte(Args a) { return run_reading(a, 0, 1, body_read_byte); }
Ptr prim_peek_char(Args a) {
  Ptr type = a[0];
  if (type != NIL && !is_symbol(type)) return NIL;
  return run_reading(a, 1, 2, body_peek_char);
}

Ptr prim_unread_char(Args a) {
  return run_reading(a, 0, 0, [](Args) -> Ptr { give_back(); return NIL; }, false);
}

Ptr prim_listen(Args a) {
  return run_reading(a, 0, 0, [](Args) -> Ptr {
    if (uint16_t rec = reading_record()) return file_listen(rec) ? T : NIL;
    if (g_in.console_given_back || console_line_pending()) return T;
    console_poll_keyboard();
    return console_key_waiting() ? T : NIL;
  }, false);
}

Ptr prim_clear_input(Args a) {
  return run_reading(a, 0, 0, [](Args) -> Ptr {
    if (!reading_record()) clear_console_input();
    return NIL;
  }, false);
}

// READ-FROM-STRING: READ with source T over a list of strings, as if a CR stood
// between them; *STRING-INDEX* tells where reading stopped and *READ-STRINGS* keeps the
// rest of the list. Called while another READ-FROM-STRING reads (from a macro
// character), it also gives the outer call its list back, so the outer read goes on
// where it was.
Ptr prim_read_from_string(Args a) {
  Ptr arg = a[0];
  if (is_number(arg)) arg = intern_bytes(number_string(arg));
  if (!is_cons(arg)) arg = cons(arg, NIL);
  bool nested = g_in.string_mode;
  Protect frame(T, a[1], a[2], NIL, value(atom::READ_STRINGS));
  set_value(atom::READ_STRINGS, arg);
  uint16_t reached = 0;
  struct Mode {
    InputState saved = g_in;
    uint16_t& reached;
    explicit Mode(uint16_t& r) : reached(r) {
      g_in.string_mode = true;
      g_in.string_index = 0;
      g_in.string_given_back = false;
    }
    ~Mode() {
      reached = g_in.string_index == kCrGivenBack ? 0 : g_in.string_index;
      g_in.string_mode = saved.string_mode;
      g_in.string_index = saved.string_index;
      g_in.string_given_back = saved.string_given_back;
    }
  };
  try {
    Mode mode(reached);
    frame.set(3, run_reading(Args{frame.base(), 3}, 0, 1, body_read));
  } catch (ThrowSignal&) {
    if (nested) set_value(atom::READ_STRINGS, frame[4]);
    throw;
  }
  if (nested) set_value(atom::READ_STRINGS, frame[4]);
  set_value(atom::STRING_INDEX, small_int(reached, false));
  return frame[3];
}

}  // namespace

constexpr Primitive kTable[] = {
    {"READ", prim_read},
    {"READ-ATOM", prim_read_atom},
    {"READ-LINE", prim_read_line},
    {"READ-CHAR", prim_read_char},
    {"READ-BYTE", prim_read_byte},
    {"PEEK-CHAR", prim_peek_char},
    {"READ-FROM-STRING", prim_read_from_string},
    {"UNREAD-CHAR", prim_unread_char},
    {"LISTEN", prim_listen},
    {"CLEAR-INPUT", prim_clear_input},
};
}  // namespace seglisp::text

namespace seglisp {
const std::span<const Primitive> kInputPrimitives{text::kTable};
}  // namespace seglisp

namespace seglisp {

Ptr read_object(Ptr eof_value) {
  text::set_inside(false);
  Protect eof(eof_value);
  StackMark mark = mark_stacks();
  try {
    text::EndOfInputReturns end;
    Ptr r = text::read_object_here(false);
    if (!end.met()) return r;
    start_throw(ERR_END_OF_FILE, NIL);
    restore_stacks(mark);
    take_throw();
  } catch (ThrowSignal&) {
    if (throw_tag() != ERR_END_OF_FILE) throw;
    restore_stacks(mark);
    take_throw();
  }
  if (!text::inside()) return eof[0];
  uint16_t rec = reading_record();
  return signal_error(ERR_END_OF_FILE, rec ? record_name_symbol(rec) : NIL);
}

}  // namespace seglisp
