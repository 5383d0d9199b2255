// The printer: the character output routine that every printed character passes
// through, the object writer with line breaking and symbol escapes, and the printing
// primitives with their destination argument.
#include <iterator>
#include <string>

#include "eval/eval.h"
#include "io/console.h"
#include "io/files.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace seglisp::text {

namespace {

// Turns Lisp objects into characters and sends them through put_char, which picks the current
// output file or the console; WRITE-BYTE alone goes past it. write_object walks lists and hands
// atoms to write_atom, which builds the whole text first so that it can break the line before an
// atom that does not fit. The primitives hold an OutputSelection while they write, and it puts the
// earlier destination back on return or throw. Column and width come from the selected
// destination, so they must be read after the selection is made.
constexpr uint8_t kSingleEscapeOut = '\\', kMultipleEscapeOut = '|';
constexpr uint8_t kCtrlS = 0x13;

bool auto_newline() { return value(sym::AUTO_NEWLINE) != NIL; }
bool double_byte_mode() { return g_seg.kernel[kvar::TWO_BYTE_CHARS] != 0; }
bool is_lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The most recently typed key in the type-ahead ring, or -1 when it is empty.
int last_typed_key() {
  if (sysvar(sv::RING_COUNT) == 0) return -1;
  uint16_t w = sysvar(sv::RING_WRITE);
  // The write index is one past the newest key, and the mask wraps it: index 0 reads slot 255.
  return g_seg.psp[kTypeAheadOffset + ((w - 1) & 0xFF)];
}

void console_char(uint8_t c) {
  if (console_column() % 64 == 0) console_poll_keyboard();
  // Ctrl-S as the newest key pauses the output. The typed keys are discarded first, so that
  // console_read_key waits for a fresh one, which is used up here.
  if (auto_newline() && last_typed_key() == kCtrlS) {
    clear_console_input();
    console_read_key();
  }
  if (c != '\t') {
    console_out(c);
    return;
  }
  // A TAB writes at least one space and stops at the next multiple of 8: column 8 goes on to 16.
  // The comparison with the earlier column ends the loop if the console does not advance.
  for (;;) {
    unsigned before = console_column();
    console_out(' ');
    unsigned after = console_column();
    if (after % 8 == 0 || after == before) break;
  }
}

}  // namespace

// A write that fails throws ("Disk Full"), so the routine has no failure result.
void put_char(uint8_t c) {
  if (value(sym::PRINT_DOWNCASE) != NIL) c = downcase(c);
  if (uint16_t rec = writing_record()) {
    file_put_char(rec, c);
    if (value(atom::OUTPUT_ECHO) == NIL) return;
  }
  console_char(c);
}

unsigned output_column() {
  uint16_t rec = writing_record();
  return rec ? file_output_column(rec) : console_column();
}

unsigned output_width() {
  uint16_t rec = writing_record();
  if (rec) return file_line_length(rec);
  unsigned width = console_window_width();
  return width ? width : 1;
}

}  // namespace seglisp::text

namespace seglisp {

// NIL keeps the current destination. T, a non-symbol or a symbol without an output record selects
// record 0, the console. The old state is saved in the initializers, before anything changes.
OutputSelection::OutputSelection(Ptr destination)
    : m_record(current_output_record()),
      m_had_record(current_output_record() != 0),
      m_saved(value(sym::OUTPUT_FILE)) {
  if (destination == NIL) return;
  uint16_t rec = is_symbol(destination) && destination != T ? find_output_record(destination) : 0;
  set_sysvar(sv::CUR_OUTPUT, rec);
  set_value(sym::OUTPUT_FILE, rec ? T : NIL);
}

// A saved record that has become 0 means its file was closed meanwhile, so OUTPUT_FILE becomes NIL
// instead of getting its old value back.
OutputSelection::~OutputSelection() {
  set_sysvar(sv::CUR_OUTPUT, m_record.get());
  set_value(sym::OUTPUT_FILE, m_record.get() == 0 && m_had_record ? NIL : m_saved[0]);
}

}  // namespace seglisp

namespace seglisp::text {

// ---- Symbol text ----

namespace {

constexpr uint8_t kEscapeAnywhere = attr::WHITE | attr::SINGLE | attr::MULTIPLE |
                                    attr::TERMINATING | attr::COMMENT;
constexpr uint8_t kEscapeFirst = kEscapeAnywhere | attr::NONTERMINATING;

// True for a name that would not read back as the same symbol if written bare: an empty one, one
// like 12A, -5 or a single dot, or one with lower-case letters while READ_UPCASE is on.
bool needs_escape(const uint8_t* b, size_t n) {
  if (n == 0) return true;
  bool up = value(sym::READ_UPCASE) != NIL;
  if (attribute(b[0]) & kEscapeFirst) return true;
  if (is_digit(b[0]) || (up && is_lower(b[0]))) return true;
  if (n == 1) return b[0] == '.';
  if ((b[0] == '-' && is_digit(b[1])) || (b[0] == '.' && b[1] == '.')) return true;
  bool db = double_byte_mode();
  // The second byte of a two-byte character is skipped here and in the loop, because it can equal
  // a special character: 83h 5Ch ends in the code of the backslash.
  size_t i = db && is_lead_byte(b[0]) ? 2 : 1;
  for (; i < n; ++i) {
    if ((attribute(b[i]) & kEscapeAnywhere) || (up && is_lower(b[i]))) return true;
    if (db && is_lead_byte(b[i])) ++i;
  }
  return false;
}

void symbol_text(Ptr s, bool escape, std::string& out) {
  const uint8_t* b = pname_bytes(s);
  size_t n = pname_length(s);
  if (!escape || !needs_escape(b, n)) {
    out.append(reinterpret_cast<const char*>(b), n);
    return;
  }
  // One character takes a backslash, but a space goes between bars, and the empty name becomes two
  // bars.
  if (n == 1 && b[0] != ' ') {
    out += char(kSingleEscapeOut);
    out += char(b[0]);
    return;
  }
  out += char(kMultipleEscapeOut);
  bool db = double_byte_mode();
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = b[i];
    if (db && is_lead_byte(c) && i + 1 < n) {
      out += char(c);
      out += char(b[++i]);
      continue;
    }
    // Between bars only the escape characters themselves need a backslash: A|B is written |A\|B|.
    if (attribute(c) & (attr::SINGLE | attr::MULTIPLE)) out += char(kSingleEscapeOut);
    out += char(c);
  }
  out += char(kMultipleEscapeOut);
}

}  // namespace

void atom_print_text(Ptr x, bool escape, std::string& out) {
  if (is_symbol(x)) symbol_text(x, escape, out);
  else append_number_text(x, out);
}

// ---- The object writer ----

namespace {

void write_text(const std::string& s) {
  for (char c : s) put_char(uint8_t(c));
}

void write_atom(Ptr x, bool escape) {
  std::string s;
  atom_print_text(x, escape, s);
  unsigned col = output_column();
  // With width 80 and column 70, 10 characters still fit and 11 start a new line. At column 0 a
  // break would gain nothing, so an overlong atom is written as it is.
  if (col != 0 && auto_newline()) {
    unsigned long end = (unsigned long)col + s.size();
    if (end > output_width() || end > 0xFFFF) out_newline();
  }
  write_text(s);
}

// Recurses on the car and loops on the cdr, so only nesting deepens the stack, not list length.
// The rest of the list stays in the protected slot and is fetched from there after each element.
void write_object(Ptr x, bool escape) {
  Protect p(x);
  stack_check();
  poll_point();
  if (is_atom(p[0])) {
    write_atom(p[0], escape);
    return;
  }
  put_char('(');
  write_object(car(p[0]), escape);
  for (p.set(0, cdr(p[0]));; p.set(0, cdr(p[0]))) {
    if (p[0] == NIL) break;
    if (!auto_newline()) {
      put_char(' ');
    } else {
      // With automatic newlines the separating space is left out at the start of a line and once
      // the line is full.
      unsigned col = output_column();
      if (col != 0 && col < output_width()) put_char(' ');
    }
    // A non-NIL atom as the tail is a dotted pair, which ends the list: (A . B).
    if (is_atom(p[0])) {
      put_char('.');
      put_char(' ');
      write_atom(p[0], escape);
      break;
    }
    poll_point();
    write_object(car(p[0]), escape);
  }
  put_char(')');
}

bool print_escape() { return value(sym::PRINT_ESCAPE) != NIL; }

// ---- The printing primitives ----

// Runs a body with *PRINT-ESCAPE* bound for the call.
template <Ptr Escape>
Ptr with_escape(Args a) {
  OutputSelection sel(a[1]);
  Protect saved(value(sym::PRINT_ESCAPE));
  // Declared last, so it runs first on the way out, while the saved value is still protected; a
  // throw from the writer restores the variable too.
  struct Restore {
    const Protect& s;
    ~Restore() { set_value(sym::PRINT_ESCAPE, s[0]); }
  } restore{saved};
  set_value(sym::PRINT_ESCAPE, Escape);
  write_object(a[0], Escape != NIL);
  return a[0];
}

Ptr prim_write(Args a) {
  OutputSelection sel(a[1]);
  write_object(a[0], print_escape());
  return a[0];
}

Ptr prim_print(Args a) {
  OutputSelection sel(a[1]);
  write_object(a[0], print_escape());
  out_newline();
  return a[0];
}

bool write_string(Ptr s) {
  if (!is_symbol(s)) return false;
  std::string text = name_of(s);
  write_text(text);
  return true;
}

Ptr prim_write_string(Args a) {
  OutputSelection sel(a[1]);
  return write_string(a[0]) ? a[0] : NIL;
}

Ptr prim_write_line(Args a) {
  OutputSelection sel(a[1]);
  if (!write_string(a[0])) return NIL;
  out_newline();
  return a[0];
}

Ptr prim_terpri(Args a) {
  OutputSelection sel(a[1]);
  unsigned n;
  // An unusable count means one newline, while a count of 0 writes none.
  if (!small_index(a[0], n)) n = 1;
  while (n-- > 0) out_newline();
  return NIL;
}

Ptr prim_fresh_line(Args a) {
  OutputSelection sel(a[0]);
  if (output_column() == 0) return NIL;
  out_newline();
  return T;
}

Ptr prim_spaces(Args a) {
  OutputSelection sel(a[1]);
  unsigned n;
  if (small_index(a[0], n))
    while (n-- > 0) put_char(' ');
  // The column is returned even when the count was unusable and nothing was written.
  return small_int(uint16_t(output_column()), false);
}

// The byte is checked before the destination is selected. It goes out without the downcasing,
// echo, TAB expansion and Ctrl-S pause of put_char.
Ptr prim_write_byte(Args a) {
  unsigned b, n;
  if (!small_index(a[0], b) || b > 255) return NIL;
  if (!small_index(a[1], n)) n = 1;
  OutputSelection sel(a[2]);
  uint16_t rec = writing_record();
  while (n-- > 0) {
    if (rec) file_put_raw(rec, uint8_t(b));
    else console_out(uint8_t(b));
  }
  return a[0];
}

// Counts the escape characters as well: the symbol A B gives 5 with *PRINT-ESCAPE* on and 3 with
// it off.
Ptr prim_print_length(Args a) {
  if (is_cons(a[0])) return NIL;
  std::string s;
  atom_print_text(a[0], print_escape(), s);
  return small_int(uint16_t(s.size()), false);
}

}  // namespace

constexpr Primitive kTable[] = {
    {"WRITE", prim_write},
    {"PRIN1", with_escape<T>},
    {"PRINC", with_escape<NIL>},
    {"PRINT", prim_print},
    {"WRITE-STRING", prim_write_string},
    {"WRITE-LINE", prim_write_line},
    {"TERPRI", prim_terpri},
    {"FRESH-LINE", prim_fresh_line},
    {"SPACES", prim_spaces},
    {"WRITE-BYTE", prim_write_byte},
    {"PRINT-LENGTH", prim_print_length},
};
}  // namespace seglisp::text

namespace seglisp {
const std::span<const Primitive> kPrinterPrimitives{text::kTable};
}  // namespace seglisp

namespace seglisp {

void out_char(uint8_t c) { text::put_char(c); }
void out_text(std::string_view s) {
  for (char c : s) text::put_char(uint8_t(c));
}
void out_newline() {
  text::put_char(0x0D);
  text::put_char(0x0A);
}
void out_fresh_line() {
  if (text::output_column() != 0) out_newline();
}
unsigned out_column() { return text::output_column(); }
// Writes to whatever destination is current and takes the escape choice from the caller, not from
// *PRINT-ESCAPE*.
void print_object(Ptr obj, bool escape) { text::write_object(obj, escape); }

}  // namespace seglisp
