// The C++ expanders of SETF, INCF, DECF, LET, LET*, DO, DO*, DOLIST and DOTIMES, and the checks that let them
// stand in for the library's own (see native_macros.h).
//
// Each expander first reads the form without allocating: it decides the expansion's shape,
// counts the poll points the library's expander would pass (one for the call of the
// expander's inner lambda, one for each call of a library function or inline lambda, one
// for each pass of a LOOP) and gives up on anything unusual. Then it builds the expansion
// with cons, one cell at a time as LIST, LIST*, CONS and APPEND do, keeping every part on
// the argument stack until it is linked in.
#include "eval/native_macros.h"

#include <initializer_list>
#include <iterator>
#include <string_view>

#include <cstdlib>

#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/code_epoch.h"
#include "memory/core/kernel_symbols.h"
#include "memory/initial_atoms.h"
#include "memory/memory.h"

namespace seglisp {

// SEGLISP_NATIVE_MACROS=0 leaves every expansion to the library's expanders.
bool g_native_macros_enabled = [] {
  const char* s = std::getenv("SEGLISP_NATIVE_MACROS");
  return s == nullptr || s[0] != '0';
}();
unsigned long g_native_macro_expansions = 0;

namespace {

enum Kind { kSetf, kIncf, kDecf, kLet, kLetStar, kDo, kDoStar, kDolist, kDotimes, kKinds };
constexpr const char* kNames[kKinds] = {"SETF", "INCF", "DECF", "LET", "LET*", "DO", "DO*", "DOLIST", "DOTIMES"};
constexpr unsigned kMaxData = 4;

// What is known of one expander.
struct Expander {
  uint64_t reference = 0;  // fingerprint in the built-in image; 0: never used natively
  uint16_t cell = 0;       // the definition the macro's symbol names now
  int space = -1;
  bool checked = false;    // cell and fingerprint checked since the last epoch change
  bool valid = false;      // the fingerprint equals the reference
  uint16_t data[kMaxData] = {};  // quoted lists of the definition, as offsets from its start
  unsigned data_count = 0;
  uint16_t number_at = 0;  // its first number, as an offset from its start (0: none)
};

Expander g_expanders[kKinds];
uint16_t g_cells[kKinds];  // the cells of g_expanders, together for the look-up
// By cell: 0 for no expander, k + 1 for kind k, kCollision for several.
constexpr uint8_t kCollision = 0xFF;
uint8_t g_kind_at[64];
inline unsigned cell_slot(uint16_t cell) { return (cell >> 1) & 63u; }
uint32_t g_seen_epoch = ~0u;
// What was checked is checked again after code moved or was written over.
CodeEpochs g_seen_code;

bool epoch_changed() {
  return g_seen_epoch != g_definitions_epoch || g_seen_code.moves != g_code_epochs.moves ||
         g_seen_code.rewrites != g_code_epochs.rewrites;
}

// Library symbols the expansions hold, as the library's code holds them (found by the
// last fingerprint; symbols move when others are freed, which changes the epoch).
enum Named { kSymbolFunction, kLetSymbol, kDolistVar, kDotimesVar, kNamed };
constexpr const char* kNamedSymbols[kNamed] = {"SYMBOL-FUNCTION", "LET", "DOLIST$", "DOTIMES$"};
Ptr g_named[kNamed];

// The built-in functions and special forms the expansions' own forms call. While each
// holds the definition it held at start-up, evaluating such a form hands its conses to no
// Lisp code: a primitive gets the values of its arguments, and these special forms read
// their operands without keeping them or giving them out as values.
constexpr Ptr kHeads[] = {builtin_atom("SETQ"),  builtin_atom("PSETQ"),  builtin_atom("INCQ"),
                          builtin_atom("DECQ"),  builtin_atom("LOOP"),   builtin_atom("PROGN"),
                          builtin_atom("+"),     builtin_atom("-"),      builtin_atom("ADD1"),
                          builtin_atom("SUB1"),  builtin_atom(">="),     builtin_atom("CAR"),
                          builtin_atom("CDR"),   builtin_atom("RPLACA"), builtin_atom("RPLACD"),
                          builtin_atom("NTHCDR"), builtin_atom("PUT"),   builtin_atom("PUTD")};
uint16_t g_head_cells[std::size(kHeads)];  // as the start-up left them; 0: not taken
bool g_heads_plain = false;                 // every head holds that definition now

void record_heads() {
  for (size_t i = 0; i < std::size(kHeads); ++i) {
    const uint16_t c = fcell(kHeads[i]);
    g_head_cells[i] = (c & 1) || is_special_descriptor(c) ? c : 0;
  }
}

bool heads_plain() {
  for (size_t i = 0; i < std::size(kHeads); ++i)
    if (g_head_cells[i] == 0 || fcell(kHeads[i]) != g_head_cells[i]) return false;
  return true;
}

bool is_head(Ptr a) {
  for (Ptr h : kHeads)
    if (h == a) return true;
  return false;
}

// ---- Fingerprints ----

// A hash of a definition's code, independent of where it lies: built-in atoms by pointer,
// other symbols by name, numbers by value, code lists by their structure, quoted lists
// only as being there. The function
// cell of every symbol in function position is part of it, a library definition's through
// its own fingerprint, so that redefining any function the expander calls changes it.
struct Fingerprint {
  uint64_t h = 1469598103934665603ull;
  bool ok = true;
  unsigned words = 0;
  Ptr boundary = cons_boundary();
  uint16_t start = 0;  // of the definition being fingerprinted
  uint16_t data[kMaxData] = {};
  unsigned data_count = 0;
  uint16_t number_at = 0;
  Ptr visited[16] = {};
  unsigned visited_count = 0;
  Ptr named[kNamed] = {};

  void mix(uint64_t v) { h = (h ^ v) * 1099511628211ull; }

  void atom(Ptr w, bool function_position) {
    if (!is_symbol(w)) {
      mix(0x4E);
      mix(fcell(w));
      mix(pname_offset(w));
      return;
    }
    if (w < kFirstCollectableAtom) {
      mix(w);
    } else {
      const uint16_t n = pname_length(w);
      const uint8_t* b = pname_bytes(w);
      mix(0x53);
      mix(n);
      for (uint16_t i = 0; i < n; ++i) mix(b[i]);
      for (unsigned k = 0; k < kNamed; ++k)
        if (named[k] == 0 && std::string_view(reinterpret_cast<const char*>(b), n) == kNamedSymbols[k])
          named[k] = w;
    }
    if (!function_position) return;
    const uint16_t c = fcell(w);
    if ((c & 1) || c < boundary) {
      mix(c);
      return;
    }
    for (unsigned i = 0; i < visited_count; ++i)
      if (visited[i] == w) return;
    if (visited_count == std::size(visited)) {
      ok = false;
      return;
    }
    visited[visited_count++] = w;
    const int space = locate_definition(c);
    if (space < 0) {
      mix(c);
      return;
    }
    mix(0xD0);
    list(unsigned(space), c, 0, false);
  }

  void list(unsigned space, uint16_t at, unsigned depth, bool top) {
    if (!ok || depth > 64 || ++words > 4096) {
      ok = false;
      return;
    }
    if (space_word(space, at) == kQuoteWord) {
      const Ptr d = space_word(space, uint16_t(at + 2));
      mix(0x51);
      if (is_cons(d)) {
        mix(0xC0);
        if (top) {
          if (data_count == kMaxData) ok = false;
          else data[data_count++] = uint16_t(at + 2 - start);
        }
      } else {
        atom(d, false);
      }
      return;
    }
    for (unsigned k = 0;; ++k) {
      const uint32_t off = uint32_t(at) + 2 * k;
      if (off >= 0xFFFE || ++words > 4096) {
        ok = false;
        return;
      }
      uint16_t w = space_word(space, uint16_t(off));
      if (k > 0 && (w & 1)) break;
      if (k == 0) w = uint16_t(w - 1);
      if (w >= boundary) {
        mix(0x4C);
        list(space, w, depth + 1, top);
      } else {
        if (top && number_at == 0 && !is_symbol(w)) number_at = uint16_t(off - start);
        atom(w, k == 0);
      }
      if (!ok) return;
    }
    mix(0x45);
  }
};

// The fingerprint of the MACRO definition at `cell` in `space`; `e` receives its quoted lists.
uint64_t fingerprint(uint16_t cell, int space, Expander* e) {
  Fingerprint f;
  f.start = cell;
  // GET compares keys with EQUAL.
  f.mix(fcell(builtin_atom("EQUAL")));
  f.list(unsigned(space), cell, 0, true);
  if (!f.ok) return 0;
  // The library symbols the expansion of each kind holds must be found in its code.
  const bool place = e == &g_expanders[kSetf] || e == &g_expanders[kIncf] || e == &g_expanders[kDecf];
  if (place && f.named[kSymbolFunction] == 0) return 0;
  if (e == &g_expanders[kDolist] && (f.named[kLetSymbol] == 0 || f.named[kDolistVar] == 0)) return 0;
  if (e == &g_expanders[kDotimes] && (f.named[kLetSymbol] == 0 || f.named[kDotimesVar] == 0 || f.number_at == 0))
    return 0;
  for (unsigned k = 0; k < kNamed; ++k)
    if (f.named[k] != 0) g_named[k] = f.named[k];
  if (e != nullptr) {
    for (unsigned i = 0; i < f.data_count; ++i) e->data[i] = f.data[i];
    e->data_count = f.data_count;
    e->number_at = f.number_at;
  }
  return f.h | 1;
}

// The macro definition the symbol of kind k names now: its cell and space, or false.
bool current_definition(unsigned k, uint16_t* cell, int* space) {
  const Ptr sym = find_atom(kNames[k]);
  if (sym == 0) return false;
  *cell = fcell(sym);
  *space = locate_definition(*cell);
  return *space >= 0 && space_word(unsigned(*space), *cell) == kTypeMacro;
}

// Recent answers of expander_at by cell, while no epoch changed.
struct LastKind {
  uint16_t cell = 0;
  int space = -1;
  int kind = -1;
};
LastKind g_last_kind[8];

// After the epoch changed: where each macro's definition is now; fingerprints are checked
// when the definition is next used.
void refresh() {
  for (LastKind& l : g_last_kind) l = {};
  g_seen_epoch = g_definitions_epoch;
  g_seen_code = g_code_epochs;
  for (unsigned k = 0; k < kKinds; ++k) {
    Expander& e = g_expanders[k];
    e.checked = false;
    e.valid = false;
    if (e.reference == 0 || !current_definition(k, &e.cell, &e.space)) e.cell = 0;
    g_cells[k] = e.cell;
  }
  g_heads_plain = heads_plain();
  for (uint8_t& slot : g_kind_at) slot = 0;
  for (unsigned k = 0; k < kKinds; ++k) {
    if (g_cells[k] == 0) continue;
    uint8_t& slot = g_kind_at[cell_slot(g_cells[k])];
    slot = slot == 0 ? uint8_t(k + 1) : kCollision;
  }
}

int expander_lookup(uint16_t cell, int space);

// The kind whose definition is at `cell` in `space`, its fingerprint checked; -1 when none.
inline int expander_at(uint16_t cell, int space) {
  LastKind& last = g_last_kind[(cell >> 1) & 7];
  if (cell == last.cell && space == last.space && !epoch_changed()) return last.kind;
  const int k = expander_lookup(cell, space);
  g_last_kind[(cell >> 1) & 7] = {cell, space, k};
  return k;
}

int expander_lookup(uint16_t cell, int space) {
  if (epoch_changed()) refresh();
  const uint8_t at = g_kind_at[cell_slot(cell)];
  if (at == 0) return -1;
  for (unsigned k = at == kCollision ? 0 : at - 1u; k < kKinds; ++k) {
    if (g_cells[k] != cell) continue;
    Expander& e = g_expanders[k];
    if (e.space != space || e.cell == 0) continue;
    if (!e.checked) {
      e.checked = true;
      e.valid = fingerprint(cell, space, &e) == e.reference;
    }
    return e.valid ? int(k) : -1;
  }
  return -1;
}

// ---- Reading the form ----

// CAR and CDR as the expander's code takes them, noting any step that would read an atom
// other than NIL (whose value and properties are checked to be NIL before a form is read).
struct Reader {
  bool odd = false;
  Ptr car(Ptr x) {
    if (is_cons(x)) return seglisp::car(x);
    if (x != NIL) odd = true;
    return NIL;
  }
  Ptr cdr(Ptr x) {
    if (is_cons(x)) return seglisp::cdr(x);
    if (x != NIL) odd = true;
    return NIL;
  }
  Ptr cadr(Ptr x) { return car(cdr(x)); }
  Ptr cddr(Ptr x) { return cdr(cdr(x)); }
  Ptr caddr(Ptr x) { return car(cddr(x)); }
};

// The number of conses of a list, stopping at its first atom (as ATOM ends the library's
// loops); false beyond `limit`.
bool count_conses(Ptr x, unsigned limit, unsigned* n) {
  unsigned k = 0;
  for (; is_cons(x); x = cdr(x))
    if (++k > limit) return false;
  *n = k;
  return true;
}

// ---- Building ----

// Set when every cons of the expansion being built fits the cons bump, which is then
// taken without the checks each cons would repeat: no cons of it could collect either way.
bool g_bump = false;

// Where the expansion's conses begin, when g_bump is set; and whether every form of it
// calls one of kHeads (an accessor from a property may call anything).
uint16_t g_build_start = 0;
bool g_own_heads = true;

// Before building an expansion of n conses.
void begin_build(unsigned n) {
  g_build_start = sysvar(sv::CONS_TOP);
  g_bump = n > 0 && conses_bump(n);
}

inline Ptr make_cons(Ptr a, Ptr d) { return g_bump ? cons_bump(a, d) : cons(a, d); }

// A fresh list of the items (the last one the tail when `star`), built from the back as
// LIST and LIST* build it. The items wait on the stack. Allocates.
Ptr build(std::initializer_list<Ptr> items, bool star = false) {
  if (g_bump) {
    const Ptr* first = items.begin();
    const Ptr* p = items.end();
    Ptr acc = star ? *--p : NIL;
    while (p != first) acc = cons_bump(*--p, acc);
    return acc;
  }
  Protect held;
  for (Ptr p : items) push(p);
  const unsigned n = unsigned(items.size());
  const uint16_t at = held.base();
  Ptr acc = star ? stack_word(uint16_t(at + 2 * (n - 1))) : NIL;
  push(acc);
  const uint16_t acc_slot = uint16_t(at + 2 * n);
  for (unsigned i = star ? n - 1 : n; i-- > 0;) set_stack_word(acc_slot, make_cons(stack_word(uint16_t(at + 2 * i)), stack_word(acc_slot)));
  return stack_word(acc_slot);
}
Ptr list_of(std::initializer_list<Ptr> items) { return build(items); }
Ptr list_star(std::initializer_list<Ptr> items) { return build(items, true); }

// A copy of the conses of x ending in `tail` (APPEND of x and tail). Allocates.
Ptr append_to(Ptr x, Ptr tail) {
  if (!is_cons(x)) return tail;
  // Slots: the source position, the first copy, the last copy, the tail.
  Protect p(x, NIL, NIL, tail);
  for (; is_cons(p[0]); p.set(0, cdr(p[0]))) {
    Ptr c = make_cons(car(p[0]), NIL);
    if (p[2] == NIL) p.set(1, c);
    else set_cdr(p[2], c);
    p.set(2, c);
  }
  set_cdr(p[2], p[3]);
  return p[1];
}

// ---- MAKE-SET-FORM ----

enum class Place { kCar, kCdr, kNth, kGet, kSymbolFunction, kPropCar, kPropCdr, kPropNth, kOther };

// A property as GET finds it with the built-in EQUAL and a symbol for key: the first
// entry of the property list that is a cons with that key. *compared counts the entries
// compared, each one of EQUAL's poll points. 0 for a property list too long to walk here.
Ptr property(Ptr sym, Ptr key, unsigned* compared) {
  unsigned k = 0;
  Ptr l = cdr(sym);
  for (unsigned i = 0; i < 256; ++i, l = cdr(l)) {
    if (!is_cons(l)) {
      *compared = k;
      return NIL;
    }
    const Ptr e = car(l);
    if (!is_cons(e)) continue;
    ++k;
    if (car(e) == key) {
      *compared = k;
      return cdr(e);
    }
  }
  return 0;
}

// The row of MAKE-SET-FORM that fits the place, and for the property rows the accessor or
// index it names. *polls receives the poll points of MAKE-SET-FORM's GETs: each property
// row is tested with GET, and the one that fits is read again to build its form.
Place place_kind(Ptr place, Ptr* accessor, unsigned* polls) {
  *polls = 0;
  if (!is_cons(place) || !is_symbol(car(place))) return Place::kOther;
  const Ptr f = car(place);
  if (f == builtin_atom("CAR")) return Place::kCar;
  if (f == builtin_atom("CDR") || f == builtin_atom("REST")) return Place::kCdr;
  if (f == builtin_atom("NTH")) return Place::kNth;
  if (f == builtin_atom("GET")) return Place::kGet;
  if (f == g_named[kSymbolFunction]) return Place::kSymbolFunction;
  constexpr Ptr kKeys[] = {builtin_atom("CAR"), builtin_atom("CDR"), builtin_atom("NTH")};
  constexpr Place kRows[] = {Place::kPropCar, Place::kPropCdr, Place::kPropNth};
  for (unsigned i = 0; i < 3; ++i) {
    unsigned compared;
    const Ptr v = property(f, kKeys[i], &compared);
    if (v == 0) return Place::kOther;
    *polls += compared;
    if (v != NIL) {
      *polls += compared;
      *accessor = v;
      return kRows[i];
    }
  }
  return Place::kOther;
}

// The accessor of a property row, read again (a collection may have moved it).
Ptr row_accessor(Ptr place, Place kind) {
  unsigned compared;
  const Ptr key = kind == Place::kPropCar ? builtin_atom("CAR") : kind == Place::kPropCdr ? builtin_atom("CDR") : builtin_atom("NTH");
  return property(car(place), key, &compared);
}

// The assignment form of the place in slot 0 and the value in slot 1 of `s`, of the given
// row. Allocates.
Ptr set_form(const Protect& s, Place kind) {
  Reader r;
  const Ptr place = s[0];
  const Ptr accessor = kind >= Place::kPropCar && kind <= Place::kPropNth ? row_accessor(place, kind) : NIL;
  if (accessor != NIL && !is_head(accessor)) g_own_heads = false;
  switch (kind) {
    case Place::kCar:
    case Place::kCdr: {
      const bool is_car = kind == Place::kCar;
      Ptr inner = list_of({(is_car ? builtin_atom("RPLACA") : builtin_atom("RPLACD")), r.cadr(place), s[1]});
      return list_of({(is_car ? builtin_atom("CAR") : builtin_atom("CDR")), inner});
    }
    case Place::kNth: {
      Ptr cell = list_of({builtin_atom("NTHCDR"), r.cadr(place), r.caddr(place)});
      Ptr inner = list_of({builtin_atom("RPLACA"), cell, s[1]});
      return list_of({builtin_atom("CAR"), inner});
    }
    case Place::kGet:
      return list_of({builtin_atom("PUT"), r.cadr(place), r.caddr(place), s[1]});
    case Place::kSymbolFunction:
      return list_of({builtin_atom("PUTD"), r.cadr(place), s[1]});
    case Place::kPropCar:
    case Place::kPropCdr: {
      const bool is_car = kind == Place::kPropCar;
      Ptr cell = list_of({accessor, r.cadr(s[0])});
      Ptr inner = list_of({(is_car ? builtin_atom("RPLACA") : builtin_atom("RPLACD")), cell, s[1]});
      return list_of({(is_car ? builtin_atom("CAR") : builtin_atom("CDR")), inner});
    }
    case Place::kPropNth: {
      Ptr cell = list_of({builtin_atom("NTHCDR"), accessor, r.cadr(s[0])});
      Ptr inner = list_of({builtin_atom("RPLACA"), cell, s[1]});
      return list_of({builtin_atom("CAR"), inner});
    }
    case Place::kOther:
      break;
  }
  return NIL;
}

// The conses of the assignment form of each row.
unsigned set_form_cells(Place kind) {
  switch (kind) {
    case Place::kCar:
    case Place::kCdr: return 5;
    case Place::kNth:
    case Place::kPropNth: return 8;
    case Place::kGet: return 4;
    case Place::kSymbolFunction: return 3;
    case Place::kPropCar:
    case Place::kPropCdr: return 7;
    case Place::kOther: break;
  }
  return 0;
}

// A place the C++ MAKE-SET-FORM handles: one of its direct rows, read without odd steps.
// *polls receives the poll points of its GETs.
bool plain_place(Ptr place, Place* kind, unsigned* polls) {
  Ptr accessor = NIL;
  *kind = place_kind(place, &accessor, polls);
  if (*kind == Place::kOther) return false;
  Reader r;
  r.caddr(place);
  return !r.odd;
}

// ---- The expanders ----
// Each returns the expansion, or 0 (before allocating anything) when it gives up, also
// when its poll points would reach the poll (`room` is the poll countdown); *polls
// receives the poll points counted. The form is in slot `base`.

Ptr expand_setf(uint16_t base, unsigned room, unsigned* polls) {
  Reader r;
  const Ptr lst = r.cdr(stack_word(base));
  *polls = 1;
  if (!is_cons(lst)) return r.odd ? 0 : NIL;
  if (r.cddr(lst) == NIL) {
    const Ptr place = r.car(lst);
    r.cadr(lst);
    if (r.odd || room <= 1) return 0;
    if (is_symbol(place)) {
      begin_build(cdr(lst) != NIL ? 3 : 2);
      Ptr sform = cdr(lst) != NIL ? list_of({builtin_atom("SETQ"), place, car(cdr(lst))})
                                  : list_of({builtin_atom("SETQ"), place});
      return sform;
    }
    Place kind;
    unsigned get_polls;
    if (!plain_place(place, &kind, &get_polls) || 2 + get_polls >= room) return 0;
    *polls = 2 + get_polls;
    begin_build(set_form_cells(kind));
    Protect s(place, car(cdr(lst)));
    return set_form(s, kind);
  }
  // Several pairs: SETF-AUX is called once for each and once after the last.
  constexpr unsigned kMaxPairs = 32;
  Place kinds[kMaxPairs];
  unsigned pairs = 0, cells = 1;
  for (Ptr x = lst; is_cons(x); x = r.cddr(x)) {
    if (pairs == kMaxPairs) return 0;
    const Ptr place = car(x);
    r.cadr(x);
    Place& kind = kinds[pairs++];
    kind = Place::kOther;
    ++cells;
    if (!is_symbol(place)) {
      unsigned get_polls;
      if (!plain_place(place, &kind, &get_polls)) return 0;
      *polls += 1 + get_polls;
      cells += set_form_cells(kind);
    } else {
      cells += cdr(x) != NIL ? 3 : 2;
    }
  }
  *polls += pairs + 1;
  if (r.odd || *polls >= room) return 0;
  begin_build(cells);
  // Slots: the rest of the pairs, then one assignment form for each pair.
  Protect s(lst);
  for (unsigned i = 0; i < pairs; ++i) {
    const Ptr x = s[0];
    const Ptr place = car(x);
    Ptr f;
    if (is_symbol(place)) {
      f = cdr(x) != NIL ? list_of({builtin_atom("SETQ"), place, car(cdr(x))})
                        : list_of({builtin_atom("SETQ"), place});
    } else {
      Protect p(place, car(cdr(x)));
      f = set_form(p, kinds[i]);
    }
    push(f);
    s.set(0, cdr(cdr(s[0])));
  }
  // SETF-AUX conses the forms from the last back, and SETF puts PROGN before them.
  s.set(0, NIL);
  for (unsigned i = pairs; i-- > 0;) s.set(0, make_cons(s[i + 1], s[0]));
  return make_cons(builtin_atom("PROGN"), s[0]);
}

// INCF and DECF.
Ptr expand_step(uint16_t base, bool up, unsigned room, unsigned* polls) {
  Reader r;
  const Ptr form = stack_word(base);
  const Ptr place = r.cadr(form);
  const Ptr n = r.caddr(form);
  if (r.odd || room <= 1) return 0;
  *polls = 1;
  if (is_symbol(place)) {
    begin_build(n != NIL ? 3 : 2);
    const Ptr op = (up ? builtin_atom("INCQ") : builtin_atom("DECQ"));
    return n != NIL ? list_of({op, place, n}) : list_of({op, place});
  }
  Place kind;
  unsigned get_polls;
  if (!plain_place(place, &kind, &get_polls) || 2 + get_polls >= room) return 0;
  *polls = 2 + get_polls;
  begin_build((n != NIL ? 3 : 2) + set_form_cells(kind));
  Protect s(place, NIL);
  s.set(1, n != NIL ? list_of({(up ? builtin_atom("+") : builtin_atom("-")), place, n})
                    : list_of({(up ? builtin_atom("ADD1") : builtin_atom("SUB1")), place}));
  return set_form(s, kind);
}

// The variables and initial values of a letlist, in order, each list built front to back
// (the library pushes them and reverses them, which makes the same cells). With `steps`,
// DO's (var step ..) pairs of the elements that have a step. Slots 0, 1 and 2 of `out`.
void bindings(Ptr letlist, Protect& out, bool steps) {
  // Slots: the rest of the letlist, the last variable cell, the last init cell, the last
  // step cell.
  Protect p(letlist, NIL, NIL, NIL);
  for (; is_cons(p[0]); p.set(0, cdr(p[0]))) {
    const Ptr e = car(p[0]);
    const bool single = !is_cons(e);
    Ptr v = make_cons(single ? e : car(e), NIL);
    if (p[1] == NIL) out.set(0, v);
    else set_cdr(p[1], v);
    p.set(1, v);
    const Ptr e2 = car(p[0]);
    Ptr i = make_cons(single ? NIL : car(cdr(e2)), NIL);
    if (p[2] == NIL) out.set(1, i);
    else set_cdr(p[2], i);
    p.set(2, i);
    const Ptr e3 = car(p[0]);
    if (!steps || single || cdr(cdr(e3)) == NIL) continue;
    Ptr step = make_cons(car(e3), NIL);
    Protect hold(step);
    Ptr val = make_cons(car(cdr(cdr(car(p[0])))), NIL);
    set_cdr(hold[0], val);
    if (p[3] == NIL) out.set(2, hold[0]);
    else set_cdr(p[3], hold[0]);
    p.set(3, val);
  }
}

// Reads a letlist: its length and the number of DO's steps; false on odd steps.
bool read_letlist(Ptr letlist, bool steps, unsigned* n, unsigned* step_count) {
  Reader r;
  *step_count = 0;
  if (!count_conses(letlist, 96, n)) return false;
  for (Ptr x = letlist; is_cons(x); x = cdr(x)) {
    const Ptr e = car(x);
    if (!is_cons(e)) continue;
    r.cadr(e);
    if (steps && r.cddr(e) != NIL) {
      r.caddr(e);
      ++*step_count;
    }
  }
  return !r.odd;
}

// Reads a LET- or DO-shaped form (name letlist . body): the letlist's length and DO's
// step count; false for a shape left to the library's expander.
bool read_let_form(Ptr form, bool steps, unsigned* n, unsigned* step_count) {
  Reader r;
  const Ptr letlist = r.cadr(form);
  r.cddr(form);
  return !r.odd && read_letlist(letlist, steps, n, step_count);
}

Ptr expand_let(uint16_t base, unsigned room, unsigned* polls) {
  const Ptr form = stack_word(base);
  unsigned n, steps;
  if (!read_let_form(form, false, &n, &steps) || 2 + n >= room) return 0;
  *polls = 2 + n;
  begin_build(2 * n + 3);
  // Slots: variables, inits, (steps).
  Protect s(NIL, NIL, NIL);
  bindings(car(cdr(stack_word(base))), s, false);
  Ptr lambda = list_star({LAMBDA, s[0], cdr(cdr(stack_word(base)))});
  return make_cons(lambda, s[1]);
}

Ptr expand_do(uint16_t base, unsigned room, unsigned* polls) {
  const Ptr form = stack_word(base);
  unsigned n, forms, steps;
  if (!read_let_form(form, true, &n, &steps)) return 0;
  const bool any_step = steps > 0;
  if (!count_conses(cdr(cdr(form)), 1000, &forms) || 2 + n >= room) return 0;
  *polls = 2 + n;
  begin_build(2 * n + 2 * steps + (any_step ? 2 + forms : 0) + 5);
  // Slots: variables, inits, steps, the LOOP form.
  Protect s(NIL, NIL, NIL, NIL);
  bindings(car(cdr(stack_word(base))), s, true);
  if (any_step) {
    Ptr psetq = make_cons(builtin_atom("PSETQ"), s[2]);
    Ptr last = list_of({psetq});
    s.set(3, append_to(cdr(cdr(stack_word(base))), last));
  } else {
    s.set(3, cdr(cdr(stack_word(base))));
  }
  s.set(3, make_cons(builtin_atom("LOOP"), s[3]));
  Ptr lambda = list_of({LAMBDA, s[0], s[3]});
  return make_cons(lambda, s[1]);
}

// LET* and DO* bind each variable to its own value and assign the inits in order: the
// variables (slot 0), the SETQ pairs (var init ..) of every element (slot 1), and with
// `steps` DO*'s pairs (var step ..) (slot 2).
void sequential_bindings(Ptr letlist, Protect& out, bool steps) {
  // Slots: the rest of the letlist, the last variable cell, the last pair cell, the last
  // step cell.
  Protect p(letlist, NIL, NIL, NIL);
  auto enqueue = [&](unsigned k, unsigned last, Ptr v) {
    Ptr c = make_cons(v, NIL);
    if (p[last] == NIL) out.set(k, c);
    else set_cdr(p[last], c);
    p.set(last, c);
  };
  for (; is_cons(p[0]); p.set(0, cdr(p[0]))) {
    const bool single = !is_cons(car(p[0]));
    auto var = [&] { return single ? car(p[0]) : car(car(p[0])); };
    enqueue(0, 1, var());
    enqueue(1, 2, var());
    enqueue(1, 2, single ? NIL : car(cdr(car(p[0]))));
    if (!steps || single || cdr(cdr(car(p[0]))) == NIL) continue;
    enqueue(2, 3, var());
    enqueue(2, 3, car(cdr(cdr(car(p[0])))));
  }
}

Ptr expand_let_star(uint16_t base, unsigned room, unsigned* polls) {
  const Ptr form = stack_word(base);
  unsigned n, steps;
  if (!read_let_form(form, false, &n, &steps) || 2 + n >= room) return 0;
  *polls = 2 + n;
  begin_build(3 * n + (n > 0 ? 2 : 0) + 3);
  // Slots: variables, SETQ pairs, (steps), the body after the lambda list.
  Protect s(NIL, NIL, NIL, NIL);
  sequential_bindings(car(cdr(stack_word(base))), s, false);
  if (n > 0) {
    Ptr setq = make_cons(builtin_atom("SETQ"), s[1]);
    s.set(3, make_cons(setq, cdr(cdr(stack_word(base)))));
  } else {
    s.set(3, cdr(cdr(stack_word(base))));
  }
  Ptr lambda = list_star({LAMBDA, s[0], s[3]});
  return make_cons(lambda, s[0]);
}

Ptr expand_do_star(uint16_t base, unsigned room, unsigned* polls) {
  const Ptr form = stack_word(base);
  unsigned n, forms, steps;
  if (!read_let_form(form, true, &n, &steps)) return 0;
  if (!count_conses(cdr(cdr(form)), 1000, &forms) || 2 + n >= room) return 0;
  *polls = 2 + n;
  begin_build(3 * n + 2 * steps + (steps > 0 ? 2 + forms : 0) + 1 + (n > 0 ? 5 : 3) + 1);
  // Slots: variables, SETQ pairs, steps, the LOOP form.
  Protect s(NIL, NIL, NIL, NIL);
  sequential_bindings(car(cdr(stack_word(base))), s, true);
  if (steps > 0) {
    Ptr setq = make_cons(builtin_atom("SETQ"), s[2]);
    Ptr last = list_of({setq});
    s.set(3, append_to(cdr(cdr(stack_word(base))), last));
  } else {
    s.set(3, cdr(cdr(stack_word(base))));
  }
  s.set(3, make_cons(builtin_atom("LOOP"), s[3]));
  Ptr lambda;
  if (n > 0) {
    Ptr setq = make_cons(builtin_atom("SETQ"), s[1]);
    lambda = list_of({LAMBDA, s[0], setq, s[3]});
  } else {
    lambda = list_of({LAMBDA, s[0], s[3]});
  }
  return make_cons(lambda, s[0]);
}

Ptr expand_dolist(uint16_t base, const Expander& e, int space, unsigned room, unsigned* polls) {
  Reader r;
  const Ptr form = stack_word(base);
  const Ptr header = r.cadr(form);
  r.car(header);
  r.caddr(header);
  r.cddr(form);
  if (r.odd || e.data_count != 2 || room <= 1) return 0;
  *polls = 1;
  begin_build(14);
  auto datum = [&](unsigned i) { return space_word(unsigned(space), uint16_t(e.cell + e.data[i])); };
  // Slots: (DOLIST$ listform) in a list, the end clause, the SETQ; then what a collection
  // may move: LET, DOLIST$, (ATOM DOLIST$), (POP DOLIST$).
  Protect s(NIL, NIL, NIL, g_named[kLetSymbol], g_named[kDolistVar], datum(0), datum(1));
  auto header_now = [&] { return car(cdr(stack_word(base))); };
  Ptr binding = list_of({s[4], car(cdr(header_now()))});
  s.set(0, list_of({binding}));
  s.set(1, list_of({s[5], car(cdr(cdr(header_now())))}));
  s.set(2, list_of({builtin_atom("SETQ"), car(header_now()), s[6]}));
  Ptr loop = list_star({builtin_atom("LOOP"), s[1], s[2], cdr(cdr(stack_word(base)))});
  return list_of({s[3], s[0], loop});
}

Ptr expand_dotimes(uint16_t base, const Expander& e, int space, unsigned room, unsigned* polls) {
  Reader r;
  const Ptr form = stack_word(base);
  const Ptr header = r.cadr(form);
  r.car(header);
  r.caddr(header);
  r.cddr(form);
  unsigned forms;
  if (r.odd || room <= 1 || !count_conses(cdr(cdr(form)), 1000, &forms)) return 0;
  *polls = 1;
  begin_build(19 + forms);
  // Slots: the bindings, the LOOP's clause and body; then what a collection may move:
  // LET, DOTIMES$, the 0.
  Protect s(NIL, NIL, g_named[kLetSymbol], g_named[kDotimesVar],
            space_word(unsigned(space), uint16_t(e.cell + e.number_at)));
  auto header_now = [&] { return car(cdr(stack_word(base))); };
  s.set(0, list_of({car(header_now()), s[4]}));
  Ptr count = list_of({s[3], car(cdr(header_now()))});
  s.set(0, list_of({s[0], count}));
  Ptr test = list_of({builtin_atom(">="), car(header_now()), s[3]});
  s.set(1, list_of({test, car(cdr(cdr(header_now())))}));
  Ptr incq = list_of({builtin_atom("INCQ"), car(header_now())});
  Ptr last = list_of({incq});
  Ptr body = append_to(cdr(cdr(stack_word(base))), last);
  s.set(1, make_cons(s[1], body));
  Ptr loop = make_cons(builtin_atom("LOOP"), s[1]);
  return list_of({s[2], s[0], loop});
}

// ---- Giving the expansion's conses back ----
// The conses an expander built for one call, taken by the bump at the top of the cons
// area. They are reachable only through the expansion, which is evaluated once and
// dropped: its own forms call kHeads, which keep nothing of them, and the parts of the
// macro call it holds are not among them. So once its evaluation has returned with nothing
// else having happened to the cons area (no cons taken, no collection or reorganisation,
// no error, so BREAK never saw a form, no definition changed, no code rewritten, the free
// list empty), the cons top goes back to where the expansion began.
struct Ticket {
  Ptr expansion = 0;
  uint16_t start = 0, end = 0, collections = 0, reorganisations = 0, boundary = 0;
  uint32_t definitions = 0;
  CodeEpochs code;
  unsigned long errors = 0;

  bool untouched() const {
    return sysvar(sv::CONS_TOP) == end && sysvar(sv::GC_COUNT) == collections &&
           sysvar(sv::REALLOC_COUNT) == reorganisations && cons_boundary() == boundary &&
           g_definitions_epoch == definitions && g_code_epochs.moves == code.moves &&
           g_code_epochs.rewrites == code.rewrites && g_errors_signalled == errors &&
           !is_cons(value(sym::FREE_LIST));
  }
};
Ticket g_ticket;

// DOLIST's and DOTIMES's expansions are LET forms: LET's expander must be the one here.
bool let_is_plain() {
  const Expander& e = g_expanders[kLet];
  return e.cell != 0 && g_named[kLetSymbol] != 0 && fcell(g_named[kLetSymbol]) == e.cell &&
         expander_at(e.cell, e.space) == kLet;
}

// ---- Calls in condensed code whose rebuilt form can go back too ----
// A macro call in condensed code is rebuilt as a list for the expander at every call; the
// expansion holds parts of it, which the list evaluator then evaluates. Those conses can
// go back with the expansion's own when evaluating the parts gives none of them to Lisp
// code: every form in them calls a primitive (which gets values), a special form that
// only evaluates its operands, a condensed LAMBDA definition, an inline LAMBDA, or a
// macro mirrored here (whose call is read the same way). Anything else (an NLAMBDA, a
// macro of the program's, an undefined function, DEFUN) could keep a form. The answer
// depends only on the code and the function cells, so it is kept by code position until
// a definition changes or code moves.
constexpr unsigned kPlainWords = 512;

// The words of code lists in one code space, whose base and cons boundary are read once
// (nothing moves while they are used).
struct CodeWords {
  const uint8_t* base;
  Ptr boundary;

  // Element k of the code list at `list` (the first word carries the list's tag).
  uint16_t word(uint16_t list, unsigned k) const {
    const uint16_t w = load16(base + list + 2 * k);
    return k == 0 ? uint16_t(w - 1) : w;
  }
  // The number of elements of the code list at `list`.
  unsigned length(uint16_t list) const { return code_list_length(base, list); }
};

struct PlainWalk : CodeWords {
  unsigned words = 0;

  bool is_list(uint16_t w) const { return w >= boundary && load16(base + w) != kQuoteWord; }
  bool budget(unsigned n) { return (words += n) <= kPlainWords; }

  // Elements k >= from of the list at w are forms.
  bool forms(uint16_t w, unsigned from, unsigned depth) {
    const unsigned n = length(w);
    if (!budget(n)) return false;
    for (unsigned k = from; k < n; ++k)
      if (!form(word(w, k), depth)) return false;
    return true;
  }
  // The word is a list (or an atom) of forms.
  bool form_list(uint16_t w, unsigned depth) { return !is_list(w) || forms(w, 0, depth); }

  bool form(uint16_t w, unsigned depth) {
    if (!is_list(w)) return true;
    if (depth > 24) return false;
    const uint16_t h = word(w, 0);
    if (is_list(h)) {
      // An inline lambda: its body and the arguments are forms.
      return word(h, 0) == LAMBDA && forms(h, 2, depth + 1) && forms(w, 1, depth + 1);
    }
    if (!is_symbol(h) || h >= atom_end()) return false;
    const uint16_t c = fcell(h);
    if (c & 1) return forms(w, 1, depth + 1);
    if (is_special_descriptor(c)) {
      switch (c) {
        case special_descriptor("COND"): {
          const unsigned n = length(w);
          if (!budget(n)) return false;
          for (unsigned k = 1; k < n; ++k)
            if (!form_list(word(w, k), depth + 1)) return false;
          return true;
        }
        case special_descriptor("LOOP"): {
          // An element whose head is a list other than a lambda is an exit clause.
          const unsigned n = length(w);
          if (!budget(n)) return false;
          for (unsigned k = 1; k < n; ++k) {
            const uint16_t e = word(w, k);
            const bool clause = is_list(e) && is_list(word(e, 0)) && word(word(e, 0), 0) != LAMBDA;
            if (!(clause ? forms(e, 0, depth + 1) : form(e, depth + 1))) return false;
          }
          return true;
        }
        case special_descriptor("COMMENT"):
        case special_descriptor("DEFUN"):
        case special_descriptor("DEFMACRO"):
        case special_descriptor("QUOTE"):
          return false;
        default:
          return forms(w, 1, depth + 1);
      }
    }
    if (c < boundary) return false;
    const int sp = locate_definition(c);
    if (sp < 0) return false;
    const uint16_t type = space_word(unsigned(sp), c);
    if (type == kTypeLambda) return forms(w, 1, depth + 1);
    if (type != kTypeMacro) return false;
    const int k = expander_at(c, sp);
    return k >= 0 && call(unsigned(k), w, depth + 1);
  }

  // A call of the macro of kind k, read as its expander reads it.
  bool call(unsigned kind, uint16_t w, unsigned depth) {
    const unsigned n = length(w);
    if (!budget(n) || depth > 24) return false;
    for (unsigned k = 1; k < n; ++k) {
      const uint16_t e = word(w, k);
      bool ok;
      switch (kind) {
        case kSetf: ok = (k & 1) ? form_list(e, depth) : form(e, depth); break;  // places, values
        case kIncf:
        case kDecf: ok = form(e, depth); break;
        case kLet:
        case kLetStar:
        case kDo:
        case kDoStar:
          if (k == 1) {
            // The letlist: variables, and lists of variable, init and step.
            ok = true;
            if (is_list(e)) {
              const unsigned m = length(e);
              ok = budget(m);
              for (unsigned i = 0; ok && i < m; ++i) ok = form_list(word(e, i), depth + 1);
            }
          } else if (k == 2 && (kind == kDo || kind == kDoStar)) {
            ok = form_list(e, depth);  // the end clause
          } else {
            ok = form(e, depth);
          }
          break;
        default:  // DOLIST and DOTIMES: the header, then the body
          ok = k == 1 ? form_list(e, depth) : form(e, depth);
      }
      if (!ok) return false;
    }
    return true;
  }
};

struct PlainMemo {
  uint16_t p = 0;
  unsigned space = ~0u;
  uint32_t definitions = 0;
  CodeEpochs code;
  bool plain = false;
};
PlainMemo g_plain_memo[64];

// The call at p in `code_space` of the macro of kind k.
bool plain_call_of_kind(int k, unsigned code_space, uint16_t p) {
  if (k < 0 || !g_heads_plain) return false;
  PlainMemo& m = g_plain_memo[(p >> 1) & 63];
  if (m.p == p && m.space == code_space && m.definitions == g_definitions_epoch &&
      m.code.moves == g_code_epochs.moves && m.code.rewrites == g_code_epochs.rewrites)
    return m.plain;
  PlainWalk walk{{code_space_base(code_space), cons_boundary()}};
  const bool plain = load16(walk.base + p) != kQuoteWord && walk.call(unsigned(k), p, 0);
  m = {p, code_space, g_definitions_epoch, g_code_epochs, plain};
  return plain;
}

bool plain_call_in_code(uint16_t cell, int space, unsigned code_space, uint16_t p) {
  return plain_call_of_kind(expander_at(cell, space), code_space, p);
}

// After an expansion of kind k was built, with `polls` poll points counted from
// `countdown`: makes the poll that falls due inside it, and when the conses from `start`
// up were taken by the bump (`whole`) and only the expansion can reach them, lets them go
// back after its evaluation.
Ptr finish_expansion(Ptr r, int k, unsigned polls, uint8_t countdown, bool whole, uint16_t start) {
  ++g_native_macro_expansions;
  // The poll falls due at the point that finds the countdown at 1, and the later points
  // count from what it left.
  const unsigned due_at = countdown > 1 ? countdown : 1;
  unsigned left = countdown - polls;
  if (polls >= due_at) {
    push(r);
    const bool ran = poll_now();
    r = pop();
    if (ran) whole = false;
    if (throw_in_progress()) return r;
    const unsigned now = sysbyte(sv::POLL_COUNTDOWN), after = polls - due_at;
    left = now > after ? now - after : 1;
  }
  set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(left));
  if (whole && g_own_heads && g_heads_plain && ((k != kDolist && k != kDotimes) || let_is_plain()))
    g_ticket = {r, start, sysvar(sv::CONS_TOP), sysvar(sv::GC_COUNT), sysvar(sv::REALLOC_COUNT),
                cons_boundary(), g_definitions_epoch, g_code_epochs, g_errors_signalled};
  return r;
}

// ---- The commonest shapes, made at once ----
// SETF and INCF/DECF of one place that is a symbol (or, for SETF, (CAR x), (CDR x) or
// (REST x)) and LET of symbols and (var init) lists are read and built in one go, when the
// conses fit the bump. The call is read as a list form, or straight from condensed code,
// where only the parts that the expansion holds are rebuilt as lists and the rest of the
// call form is never made. The expansion is the one the expanders above make.

// Conses by the bump (after conses_bump) with the cons top in a local variable, which the
// char-typed stores into the cons area cannot alias, until done().
struct LocalConses {
  uint8_t* const car_base = g_seg.car;
  uint8_t* const cdr_base = g_seg.cdr;
  uint16_t top = sysvar(sv::CONS_TOP);
  Ptr make(Ptr a, Ptr d) {
    const Ptr c = top;
    top = uint16_t(top + 2);
    store16(car_base + c, a);
    store16(cdr_base + c, d);
    return c;
  }
  void done() const { set_sysvar(sv::CONS_TOP, top); }
};

// A call in condensed code: p its code list; elements are code words.
struct CodeCall : CodeWords {
  uint16_t p;
  unsigned n;  // its words
  unsigned space;

  bool is_list(uint16_t w) const { return w >= boundary; }
  bool is_quote(uint16_t w) const { return load16(base + w) == kQuoteWord; }
  // The conses the element word takes as a list; false when it cannot be counted.
  bool cells(uint16_t w, unsigned* total) const {
    if (!is_list(w)) return true;
    const unsigned c = code_list_cells(space, w, 0);
    *total += c;
    return c != 0;
  }
  // Rebuilt by the bump (the caller made sure it fits).
  Ptr part(uint16_t w) const { return is_list(w) ? code_list_as_list_bumped(space, w, 0) : w; }
  bool tail_cells(unsigned from, unsigned* total) const {
    const unsigned c = code_list_cells(space, p, from);
    *total += c;
    return c != 0;
  }
  Ptr tail(unsigned from) const { return code_list_as_list_bumped(space, p, from); }
};

// A call as a list form: its parts are themselves.
struct ListCall {
  Ptr p;
  unsigned n;  // its elements; kImproper when it does not end in NIL

  static constexpr unsigned kImproper = ~0u;
  explicit ListCall(Ptr form) : p(form), n(length(form)) {}
  static unsigned length(Ptr list) {
    unsigned m = 0;
    for (; is_cons(list); list = cdr(list))
      if (++m > 256) return kImproper;
    return list == NIL ? m : kImproper;
  }
  static Ptr word(Ptr list, unsigned k) {
    for (; k > 0; --k) list = cdr(list);
    return car(list);
  }
  static bool is_list(Ptr x) { return is_cons(x); }
  static bool is_quote(Ptr) { return false; }
  static bool cells(Ptr, unsigned*) { return true; }
  static Ptr part(Ptr x) { return x; }
  static bool tail_cells(unsigned, unsigned*) { return true; }
  Ptr tail(unsigned from) const {
    Ptr x = p;
    for (; from > 0; --from) x = cdr(x);
    return x;
  }
};

// The expansion of the call by kind k, or 0 (having taken nothing) for a shape left to the
// expanders above. *start receives where its conses begin.
template <class Call>
Ptr expand_at_once(int k, const Call& c, unsigned* polls, uint16_t* start) {
  *start = sysvar(sv::CONS_TOP);
  if (c.n < 2 || c.n > 256) return 0;
  if (k == kSetf || k == kIncf || k == kDecf) {
    const bool setf = k == kSetf;
    if (setf ? c.n != 3 : (c.n != 2 && c.n != 3)) return 0;
    const Ptr place = c.word(c.p, 1), value = c.n == 3 ? c.word(c.p, 2) : NIL;
    unsigned total = 0;
    if (!c.cells(value, &total)) return 0;
    if (!c.is_list(place)) {
      if (!is_symbol(place)) return 0;
      *polls = 1;
      if (!conses_bump(total + c.n)) return 0;
      const Ptr v = c.part(value);
      const Ptr op = setf ? builtin_atom("SETQ") : k == kIncf ? builtin_atom("INCQ") : builtin_atom("DECQ");
      // INCF and DECF leave out an increment that is NIL; SETF keeps a NIL value.
      LocalConses b;
      const Ptr r = b.make(op, b.make(place, c.n == 3 && (setf || value != NIL) ? b.make(v, NIL) : NIL));
      b.done();
      return r;
    }
    // (CAR x), (CDR x) or (REST x), for SETF only.
    if (!setf || c.is_quote(place) || c.length(place) != 2) return 0;
    const Ptr f = c.word(place, 0), x = c.word(place, 1);
    const bool is_car = f == builtin_atom("CAR");
    if (!is_car && f != builtin_atom("CDR") && f != builtin_atom("REST")) return 0;
    if (!c.cells(x, &total)) return 0;
    *polls = 2;
    if (!conses_bump(total + 5)) return 0;
    const Ptr v = c.part(value), xs = c.part(x);
    LocalConses b;
    const Ptr inner = b.make(is_car ? builtin_atom("RPLACA") : builtin_atom("RPLACD"), b.make(xs, b.make(v, NIL)));
    const Ptr r = b.make(is_car ? builtin_atom("CAR") : builtin_atom("CDR"), b.make(inner, NIL));
    b.done();
    return r;
  }
  if (k != kLet) return 0;
  // (LET letlist . body): the letlist NIL or a list of symbols and (var init) lists.
  const Ptr letlist = c.word(c.p, 1);
  constexpr unsigned kMaxBindings = 32;
  Ptr vars[kMaxBindings], inits[kMaxBindings];
  unsigned n = 0, total = 0;
  if (c.is_list(letlist)) {
    if (c.is_quote(letlist)) return 0;
    n = c.length(letlist);
    if (n > kMaxBindings) return 0;
    for (unsigned i = 0; i < n; ++i) {
      const Ptr e = c.word(letlist, i);
      if (!c.is_list(e)) {
        if (!is_symbol(e)) return 0;
        vars[i] = e;
        inits[i] = NIL;
        continue;
      }
      const unsigned m = c.length(e);
      if (c.is_quote(e) || m > 2 || c.is_list(c.word(e, 0))) return 0;
      vars[i] = c.word(e, 0);
      inits[i] = m == 2 ? c.word(e, 1) : NIL;
      if (!c.cells(inits[i], &total)) return 0;
    }
  } else if (letlist != NIL) {
    return 0;
  }
  if (c.n > 2 && !c.tail_cells(2, &total)) return 0;
  *polls = 2 + n;
  if (!conses_bump(total + 2 * n + 3)) return 0;
  Ptr parts[kMaxBindings];
  for (unsigned i = 0; i < n; ++i) parts[i] = c.part(inits[i]);
  const Ptr body = c.n > 2 ? c.tail(2) : NIL;
  LocalConses b;
  Ptr vs = NIL, is = NIL;
  for (unsigned i = n; i-- > 0;) {
    vs = b.make(vars[i], vs);
    is = b.make(parts[i], is);
  }
  const Ptr lambda = b.make(LAMBDA, b.make(vs, body));
  const Ptr r = b.make(lambda, is);
  b.done();
  return r;
}

}  // namespace

Ptr eval_macro_expansion(Ptr expansion) {
  // Nothing ran between the expansion and here: the rest is checked once it is evaluated.
  if (g_ticket.expansion != expansion || sysvar(sv::CONS_TOP) != g_ticket.end) {
    g_ticket.expansion = 0;
    return eval(expansion);
  }
  const Ticket t = g_ticket;
  g_ticket.expansion = 0;
  const Ptr v = eval(expansion);
  if (!throw_in_progress() && t.untouched()) set_sysvar(sv::CONS_TOP, t.start);
  return v;
}

void keep_macro_expansion() { g_ticket.expansion = 0; }

std::vector<uint64_t> library_macro_fingerprints() {
  std::vector<uint64_t> prints;
  for (const Expander& e : g_expanders) prints.push_back(e.reference);
  return prints;
}

void use_library_macro_fingerprints(std::span<const uint64_t> prints) {
  note_definitions_may_change();
  record_heads();
  if (prints.size() != kKinds) return;
  for (unsigned k = 0; k < kKinds; ++k) g_expanders[k].reference = prints[k];
}

void record_library_macros() {
  note_definitions_may_change();
  record_heads();
  if (g_expanders[0].reference != 0 || g_expanders[kLet].reference != 0) return;
  for (unsigned k = 0; k < kKinds; ++k) {
    Expander& e = g_expanders[k];
    uint16_t cell;
    int space;
    if (!current_definition(k, &cell, &space)) continue;
    e.reference = fingerprint(cell, space, &e);
  }
  // DOLIST's two quoted lists are (ATOM DOLIST$) and (POP DOLIST$), in that order.
  Expander& d = g_expanders[kDolist];
  uint16_t cell;
  int space;
  if (d.reference != 0 && current_definition(kDolist, &cell, &space)) {
    auto datum = [&](unsigned i) { return space_word(unsigned(space), uint16_t(cell + d.data[i])); };
    if (d.data_count != 2 || car(datum(0)) != builtin_atom("ATOM") || car(datum(1)) != builtin_atom("POP"))
      d.reference = 0;
  }
  // DOTIMES's number is the 0 its variable starts from.
  Expander& t = g_expanders[kDotimes];
  if (t.reference != 0 && current_definition(kDotimes, &cell, &space)) {
    const Ptr zero = space_word(unsigned(space), uint16_t(cell + t.number_at));
    if (t.number_at == 0 || zero != find_small_int(0, false)) t.reference = 0;
  }
}

Ptr macro_call_form(uint16_t cell, int space, unsigned code_space, uint16_t p, FormSkeleton* skeleton) {
  *skeleton = {};
  const uint16_t start = sysvar(sv::CONS_TOP), collections = sysvar(sv::GC_COUNT);
  const uint16_t reorganisations = sysvar(sv::REALLOC_COUNT);
  const uint32_t moves = g_code_epochs.moves;
  const bool free_list = is_cons(value(sym::FREE_LIST));
  const Ptr form = code_list_as_list(code_space, p, 0);
  // With no collection, move or free list, the form's conses are the ones from the old
  // cons top up, and p still names the call.
  if (g_native_macros_enabled && !free_list && sysvar(sv::GC_COUNT) == collections &&
      sysvar(sv::REALLOC_COUNT) == reorganisations && g_code_epochs.moves == moves &&
      sysvar(sv::CONS_TOP) > start && plain_call_in_code(cell, space, code_space, p))
    *skeleton = {start, sysvar(sv::CONS_TOP)};
  return form;
}

namespace {

// Conditions under which the library's expander could do something the C++ one would
// not: print the collection line, run the stack check (its deepest frames, SETF-AUX's
// recursion over 32 pairs, take well under the margin asked here), read an odd NIL.
bool library_expander_needed() {
  return value(sym::GCSTAT) != NIL || stack_low(0x800) || car(NIL) != NIL || cdr(NIL) != NIL;
}

// A hook waits for the next poll point: a break request, or a collection for the
// collection hook.
bool poll_hook_waiting() {
  return sysbyte(sv::CONSOLE_BREAK_REQ) != 0 || (sysbyte(sv::GC_HAPPENED) != 0 && value(sym::GCHOOK) != NIL);
}

}  // namespace

Ptr native_expansion_from_code(uint16_t cell, int space, unsigned code_space, uint16_t p) {
  if (!g_native_macros_enabled) return 0;
  const int k = expander_at(cell, space);
  if (k != kSetf && k != kIncf && k != kDecf && k != kLet) return 0;
  const uint8_t countdown = sysbyte(sv::POLL_COUNTDOWN);
  if (library_expander_needed() || poll_hook_waiting()) return 0;
  CodeCall call{{code_space_base(code_space), cons_boundary()}, p, 0, code_space};
  if (load16(call.base + p) == kQuoteWord) return 0;
  call.n = call.length(p);
  unsigned polls = 0;
  uint16_t start;
  g_own_heads = true;
  g_ticket.expansion = 0;
  const Ptr r = expand_at_once(k, call, &polls, &start);
  if (r == 0) return 0;
  // Without the parts of the call the expansion holds, only the expansion's own conses
  // could go back; they are mixed with the parts here, so then nothing does.
  return finish_expansion(r, k, polls, countdown, plain_call_of_kind(k, code_space, p), start);
}

Ptr native_macro_expansion(uint16_t cell, int space, uint16_t base, FormSkeleton skeleton) {
  if (!g_native_macros_enabled) return 0;
  const int k = expander_at(cell, space);
  if (k < 0) return 0;
  const uint8_t countdown = sysbyte(sv::POLL_COUNTDOWN);
  if (library_expander_needed()) return 0;
  // A poll that falls due inside the expansion is made here when no hook is waiting for
  // it; otherwise the library's expander runs, and the hook runs where it polls.
  const bool hook_waiting = poll_hook_waiting();
  if (hook_waiting && countdown <= 1) return 0;
  const unsigned room = hook_waiting ? countdown : 255;
  unsigned polls = 0;
  Ptr r;
  g_own_heads = true;
  g_ticket.expansion = 0;
  if (!hook_waiting && (k == kSetf || k == kIncf || k == kDecf || k == kLet)) {
    uint16_t start;
    if ((r = expand_at_once(k, ListCall(stack_word(base)), &polls, &start)) != 0) {
      if (skeleton.start != skeleton.end && skeleton.end == start) start = skeleton.start;
      return finish_expansion(r, k, polls, countdown, true, start);
    }
  }
  switch (k) {
    case kSetf: r = expand_setf(base, room, &polls); break;
    case kIncf: r = expand_step(base, true, room, &polls); break;
    case kDecf: r = expand_step(base, false, room, &polls); break;
    case kLet: r = expand_let(base, room, &polls); break;
    case kDo: r = expand_do(base, room, &polls); break;
    case kLetStar: r = expand_let_star(base, room, &polls); break;
    case kDoStar: r = expand_do_star(base, room, &polls); break;
    case kDolist: r = expand_dolist(base, g_expanders[kDolist], space, room, &polls); break;
    case kDotimes: r = expand_dotimes(base, g_expanders[kDotimes], space, room, &polls); break;
    default: r = 0;
  }
  const bool whole = g_bump;
  g_bump = false;
  g_ticket.expansion = 0;
  if (r == 0) return 0;
  // The form's own conses just below the expansion's go back with them.
  const uint16_t start =
      skeleton.start != skeleton.end && skeleton.end == g_build_start ? skeleton.start : g_build_start;
  return finish_expansion(r, k, polls, countdown, whole, start);
}

}  // namespace seglisp
