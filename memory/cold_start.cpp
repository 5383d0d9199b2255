// The cold start: builds the heap holding only the built-in atoms, from the initial-atom
// table. Each built-in atom's record in the string space carries its initial function
// cell in front of the length word: [function cell][length][name].
#include "io/console.h"
#include "memory/code_epoch.h"
#include "memory/collect_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/number_tags.h"
#include "memory/core/primitive.h"
#include "memory/initial_atoms.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "text/text.h"

namespace seglisp {

namespace {

uint16_t special_descriptor_of(const char* name) {
  for (unsigned i = 0; i < kSpecialFormCount; ++i)
    if (std::strcmp(kSpecialFormNames[i], name) == 0) return uint16_t(kFirstSpecialDescriptor + 4 * i);
  return kUndefinedDescriptor;
}

void build_builtin_atoms() {
  uint16_t off = 0;
  for (int k = 0; k < kBuiltinAtomCount; ++k) {
    const InitialAtom& e = kInitialAtoms[k];
    Ptr a = Ptr(0x100 + 2 * k);
    uint16_t cell = kUndefinedDescriptor;
    if (e.kind == AtomKind::Special) cell = special_descriptor_of(e.name);
    size_t len = std::strlen(e.name);
    store16(g_seg.names + off, cell);
    store16(g_seg.names + off + 2, uint16_t(len));
    std::memcpy(g_seg.names + off + 4, e.name, len);
    set_value(a, a);
    set_plist(a, NIL);
    set_fcell(a, cell);
    set_pname_offset(a, uint16_t(off + 2));
    off = uint16_t(off + 4 + len);
  }
  set_sysvar(sv::STRING_FREE, off);
  set_sysvar(sv::ATOM_END, Ptr(0x100 + 2 * kBuiltinAtomCount));
  recompute_string_limits();
  // Enter them into the hash table in pointer order, so the newest is found first.
  for (int k = 0; k < kBuiltinAtomCount; ++k) {
    Ptr a = Ptr(0x100 + 2 * k);
    uint16_t b = hash_name(pname_bytes(a), pname_length(a));
    uint16_t old = hash_bucket_word(b);
    set_hash_bucket_word(b, old == 0 ? a : cons(a, old));
  }
}

void set_initial_values() {
  constexpr Ptr kNilValued[] = {
      builtin_atom("*FREE-LIST*"),     builtin_atom("*GCSTAT*"),        builtin_atom("*GCHOOK*"),
      builtin_atom("*CONDENSE*"),      builtin_atom("*EXACT-MODE*"),    builtin_atom("*IGNORE-CASE*"),
      builtin_atom("*PRINT-DOWNCASE*"), builtin_atom("*BLANK-COMPRESS*"), builtin_atom("*OUTPUT-ECHO*"),
      builtin_atom("*PRINTER-ECHO*"),  builtin_atom("*OUTPUT-FILE*"),   builtin_atom("*INPUT-FILE*"),
      builtin_atom("*TAB-EXPAND*"),    builtin_atom("*INPUT-ECHO*"),    builtin_atom("*BLINK*"),
      builtin_atom("*HIGH-INTENSITY*"), builtin_atom("*LOAD-VERBOSE*"), builtin_atom("*THROW-TAG*"),
      builtin_atom("-"),               builtin_atom("+"),               builtin_atom("++"),
      builtin_atom("+++"),             builtin_atom("*"),               builtin_atom("**"),
      builtin_atom("***")};
  constexpr Ptr kTValued[] = {builtin_atom("*READ-UPCASE*"), builtin_atom("*PRINT-ESCAPE*"),
                              builtin_atom("*AUTO-NEWLINE*"), builtin_atom("*INSERT-MODE*")};
  for (Ptr a : kNilValued) set_value(a, NIL);
  for (Ptr a : kTValued) set_value(a, T);
  set_value(builtin_atom("*READ-BASE*"), make_int(10));
  set_value(builtin_atom("*PRINT-BASE*"), make_int(10));
  set_value(builtin_atom("*PRINT-POINT*"), make_int(7));
  set_value(builtin_atom("*INTERRUPT-HOOK*"), builtin_atom("CONSOLE-BREAK"));
}

// The collector's console hooks: type-ahead polling and the statistics lines.
void write_statistics_line(const std::string& line, bool fresh_line) {
  if (fresh_line) out_newline();
  out_text(line);
  out_newline();
}

void install_collection_hooks() {
  set_collection_poll(console_poll_keyboard);
  set_statistics_writer(write_statistics_line);
}

}  // namespace

void cold_start() {
  // The heap is incomplete until the end: no torture collections meanwhile.
  hold_gc_torture(true);
  gc::forget_atom_index();
  note_code_rewritten();
  install_collection_hooks();
  lay_out_fresh_heap();
  build_builtin_atoms();
  // 0 and 1 head small-integer buckets 0 and 1.
  small_int(0, false);
  small_int(1, false);
  register_primitives();
  set_initial_values();
  init_reader_tables();
  token_begin();
  hold_gc_torture(false);
}

}  // namespace seglisp
