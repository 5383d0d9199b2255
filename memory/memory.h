// Public face of the object memory: layout, interning, allocation, small integers.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "memory/arg_stack.h"
#include "memory/core/kernel_symbols.h"
#include "memory/object_model.h"

namespace seglisp {

// ---- Layout (segments.cpp) ----
// Recomputes g_seg from the paragraphs in the system-variable block.
void refresh_bases();
// The print-name limit and the number-space floor (words 0x2A and 0x2E) for a distance d
// in paragraphs from the string window to the number window, the number-space pointer
// and the string free pointer.
struct StringLimits {
  uint16_t limit, floor;
};
[[gnu::always_inline]] inline StringLimits string_limits(int d, long nsp, long sfp) {
  long limit, floor;
  if (d < 0) {
    limit = nsp - 16L * -d;
    if (limit < 0) limit = 0;
    floor = sfp + 16L * -d;
    if (floor > 0xFFFF) floor = 0xFFFF;
  } else {
    limit = 16L * d + nsp;
    if (limit > 0xFFFF) limit = 0xFFFF;
    floor = (16L * d > 0xFFFF || sfp - 16L * d < 0) ? 0 : sfp - 16L * d;
  }
  return {uint16_t(limit), uint16_t(floor)};
}
// Recomputes the print-name limit and the number-space floor.
inline void recompute_string_limits() {
  const StringLimits l = string_limits(int(sysvar(sv::NUM_WINDOW_PARA)) - int(sysvar(sv::STRING_PARA)),
                                       sysvar(sv::NUM_SPACE_PTR), sysvar(sv::STRING_FREE));
  set_sysvar(sv::PN_LIMIT, l.limit);
  set_sysvar(sv::NUM_FLOOR, l.floor);
}
size_t free_name_bytes();    // print-name limit - string free pointer
// Number-space pointer - number-space floor, 0 when not above.
inline size_t free_number_bytes() {
  const long n = long(sysvar(sv::NUM_SPACE_PTR)) - long(sysvar(sv::NUM_FLOOR));
  return n > 0 ? size_t(n) : 0;
}

// ---- Cold start (cold_start.cpp) ----
// Builds the heap holding only the built-in atoms, with the initial values of the kernel
// variables and the reader tables. Used at first start and by RESTART.
void cold_start();

// ---- Interning (atoms.cpp) ----
uint16_t hash_name(const uint8_t* bytes, size_t len);  // bucket 0..2047
uint16_t hash_bucket_word(uint16_t bucket);
void set_hash_bucket_word(uint16_t bucket, uint16_t word);

// The token buffer: a print-name record being built at the string free pointer.
void token_begin();
void token_add(uint8_t byte);      // may collect (token kept), may throw "Memory Full"
size_t token_length();
uint8_t* token_bytes();            // valid until the next allocation
// Interns the token: exact, or reader interning (case-folding second pass when
// *INPUT-FILE* is NIL and *IGNORE-CASE* is not NIL). Allocates.
Ptr token_intern(bool reader = false);
// Convenience: interns a byte string (exact). Allocates.
Ptr intern(std::string_view name);
// The same for the one-character name of a code. Allocates.
Ptr intern_char(uint8_t c);
// The one-character atom of a code when the side index knows it, else 0. Allocates
// nothing; a 0 only says that intern_char must be asked.
Ptr known_char_atom(uint8_t c);
// The same for n codes at once, into `out`: true when every one of them is known.
bool known_char_atoms(const uint8_t* codes, size_t n, Ptr* out);
// Finds an existing atom with exactly this name, or 0.
Ptr find_atom(std::string_view name);

// ---- Allocation (allocate.cpp) ----
// A new cons; its arguments are protected inside. Allocates (may collect).
Ptr cons_general(Ptr a, Ptr d);
namespace alloc {
// True while torture mode is known to be off, so that an allocation need not ask.
extern bool g_plain;
// Below the cons ceiling by at least this much, the cons area is not full whether or not
// the collector's last reserve is let go.
constexpr uint32_t kConsRoom = 0x60;
}  // namespace alloc
// The usual case inline: no torture, no free list, room in the cons area: a bump.
// True when the next n conses all take it, so that none of them can collect.
[[gnu::always_inline]] inline bool conses_bump(unsigned n) {
  const uint32_t top = sysvar(sv::CONS_TOP);
  uint32_t ceiling = sysvar(sv::CONS_LIMIT);
  if (ceiling == 0 || ceiling > 0xFFFE) ceiling = 0xFFFE;
  return alloc::g_plain && top + 2 * (n - 1) + alloc::kConsRoom < ceiling && !is_cons(value(sym::FREE_LIST));
}
// One cons by the bump, after conses_bump: never collects, moves nothing.
inline Ptr cons_bump(Ptr a, Ptr d) {
  const Ptr top = sysvar(sv::CONS_TOP);
  set_sysvar(sv::CONS_TOP, uint16_t(top + 2));
  set_car(top, a);
  set_cdr(top, d);
  return top;
}
inline Ptr cons(Ptr a, Ptr d) { return conses_bump(1) ? cons_bump(a, d) : cons_general(a, d); }
// After conses_bump(n): the list of the n argument-stack words from `slot` on, ending in
// `tail`, made by the bump as n calls of cons_bump from the last word to the first take
// their cells (the last word's cell first), with the free pointer written once.
inline Ptr cons_bump_slots(uint16_t slot, unsigned n, Ptr tail) {
  uint8_t* const cars = g_seg.car;
  uint8_t* const cdrs = g_seg.cdr;
  const uint8_t* const words = g_seg.code;
  Ptr top = sysvar(sv::CONS_TOP);
  for (unsigned i = n; i-- > 0; top = Ptr(top + 2)) {
    store16(cars + top, load16(words + uint16_t(slot + 2 * i)));
    store16(cdrs + top, tail);
    tail = top;
  }
  set_sysvar(sv::CONS_TOP, top);
  return tail;
}
// Room for n conses made at once, for structure built in one pass: collects when the cons
// area cannot take them (in torture mode, once in any case), so that the n conses taken
// next with cons_in_room never collect. False when the room cannot be made that way; the
// caller then builds with cons(), which collects or throws as usual. Allocates.
bool make_cons_room(unsigned n);
// A cons out of the room made by make_cons_room: never collects, moves nothing.
Ptr cons_in_room(Ptr a, Ptr d);
// A new number object at the number bottom with the given tag and content words; runs
// the after-check (may collect; the new number is protected). Allocates.
Ptr allocate_number_general(uint16_t tag, uint16_t w1, uint16_t w2);
// Whether allocate_number takes the inline case (so that it cannot collect).
inline bool number_bump_ok() {
  return alloc::g_plain && atom_end() + 2 < number_bottom() && free_number_bytes() >= 6;
}
// The usual case inline: torture mode off, a gap below the number bottom and room in the
// number space that the after-check would leave alone. The same stores as the general
// path, which takes every other case.
inline Ptr allocate_number(uint16_t tag, uint16_t w1, uint16_t w2) {
  if (number_bump_ok()) {
    const Ptr bottom = number_bottom();
    const Ptr p = Ptr(bottom - 2);
    set_sysvar(sv::NUMBER_BOTTOM, p);
    set_car(p, p);
    set_cdr(p, tag);
    set_fcell(p, w1);
    set_pname_offset(p, w2);
    return p;
  }
  return allocate_number_general(tag, w1, w2);
}
// Guarantees `bytes` free bytes of number space, collecting if needed; throws
// "Memory Full" when a collection cannot provide them. Allocates.
void ensure_number_space_general(size_t bytes);
// Inline while it needs no collection and torture mode is off.
inline void ensure_number_space(size_t bytes) {
  const long words = long((bytes + 1) / 2);
  if (alloc::g_plain && long(free_number_bytes() / 2) - 8 > long(words) && int(number_bottom()) - int(atom_end()) >= 4)
    return;
  ensure_number_space_general(bytes);
}
// Runs a collection for the given reason. Allocates.
void collect(const char* reason);

// ---- Collector, resize and kernel growth (collect.cpp, squeeze.cpp, expand.cpp,
// gc_primitives.cpp, verify.cpp) ----
// Free amounts of every area, recorded for the next demand computation (start-up and
// after each collection).
void record_free_amounts();
// The total free bytes of all areas (what RECLAIM returns).
uint32_t free_total_bytes();
// Writes a statistics line with the tag "GC: " (collection count) or "RA: " (reallocation
// count) through the statistics writer; `fresh_line` starts it on a new line first.
void print_gc_statistics(const char* tag, bool fresh_line = false);
// The stack check's reorganisation: resizes so that the stacks get more room. True when
// the full stack reserve is free afterwards. Allocates (moves every object and code word).
bool reorganize_for_stack();
// Takes the live heap to the squeezed layout and back, with new sizes. Between the two
// no Lisp object may be touched. expand() throws InsufficientMemory when the memory
// cannot hold the heap. protected_bytes: machine-stack bytes at its top not relocated.
void squeeze();
// With `announce` false the collection-statistics line is left to the caller.
void expand(unsigned protected_bytes = 0, bool announce = true);
// Grows the kernel segment by `bytes` (rounded up to a paragraph) for ALLOCATE blocks and
// file records; false when it cannot. May collect and resize.
bool grow_kernel(unsigned bytes, unsigned reserve);
// Checks every boundary, object, stack slot, hash bucket and code word; returns a
// description of the first fault, or an empty string.
std::string verify_heap();
// After a "Memory Full" the top level lets the collector's reserve go, so that the user
// can read and run a line; the next collection that frees enough takes it back.
void release_memory_reserve();
// The boundaries and fronts of the system-variable block in their order (a cheap part of
// the check above). A program can write anything there with DSMEMORY or MEMORY; the
// collector refuses to move memory by such numbers.
bool heap_boundaries_sound();
// Torture mode (SEGLISP_GC_TORTURE=1): every allocation collects and every collection
// resizes. The random variant (SEGLISP_GC_TORTURE=random or random:SEED) collects and
// resizes at one call in eight, chosen by a seeded generator, which hits orderings that
// collecting every time hides. Tests may switch it.
bool gc_torture();     // whether to collect (or resize) now; each call draws in the random variant
bool gc_torture_on();  // either variant is on: heap checks around every collection
void set_gc_torture(bool on);
void set_random_gc_torture(uint64_t seed);
// While held (the cold start, which builds an incomplete heap), torture mode is off.
void hold_gc_torture(bool hold);
// Called at the collector's console poll points (the keyboard's type-ahead poll).
void set_collection_poll(void (*poll)());
// Writes a statistics line (without its line end) to the current output. Both hooks are
// installed by the cold start; until then the collector neither polls nor prints.
void set_statistics_writer(void (*write)(const std::string& line, bool fresh_line));

// ---- Small-integer table (small_ints.cpp) ----
inline uint16_t small_int_bucket(uint16_t magnitude, bool negative) {
  return negative ? uint16_t(511 - (magnitude % 512)) : uint16_t(magnitude % 512);
}
// small_int past the index (which has not given the object; zero with the positive sign).
Ptr small_int_slow(uint16_t magnitude, bool negative);
// small_int_now past the index.
Ptr small_int_now_slow(uint16_t magnitude, bool negative);
// find_small_int past the index.
Ptr find_small_int_slow(uint16_t magnitude, bool negative);

// A host-side index of the table: the object last found or made for each magnitude and
// sign. The chains stay the truth; an entry is believed only while the object it names is
// still a number of that magnitude and sign in the number range. Since single-word
// integers are unique and every one in the range is chained, such an object is the one
// the chain holds, whatever collections, images or restarts happened since the entry was
// written (a stale entry fails the check and the chain is walked again).
//
// A walk indexes every member of its chain, and the bucket is then known complete until
// anything but small_int_slow may have changed the chains: a collection, or an event that
// counts as a code move (a resize, an image, a restart, a raw memory write). While a
// bucket is complete, a magnitude whose entry fails the check is not in the table.
//
// The entries are kept by signed value, -65535 to 65535 (zero has one entry, with the
// positive sign), so that a value computed in a host word finds its entry directly.
namespace small_index {
extern Ptr g_by_value[2 * 65536 - 1];
extern uint32_t g_collections;
inline Ptr& entry(int32_t v) { return g_by_value[65535 + v]; }
inline Ptr& entry(uint16_t m, bool negative) { return entry(negative ? -int32_t(m) : int32_t(m)); }
}
// Called by every collection: any number may have moved or gone.
inline void note_numbers_collected() { ++small_index::g_collections; }
// The object of entry p when it is still the single-word integer of magnitude m and tag t.
[[gnu::always_inline]] inline Ptr indexed_if_right(Ptr p, uint16_t m, uint16_t t) {
  if (p < number_bottom() || p >= cons_boundary()) return 0;
  if (car(p) != p || fcell(p) != m || cdr(p) != t) return 0;
  return p;
}
// The indexed object of a value -65535..65535, or 0.
[[gnu::always_inline]] inline Ptr indexed_small_value(int32_t v) {
  return indexed_if_right(small_index::entry(v), uint16_t(v < 0 ? -v : v), v < 0 ? 0x102 : 0x100);
}
[[gnu::always_inline]] inline Ptr indexed_small_int(uint16_t m, bool negative) {
  return indexed_if_right(small_index::entry(m, negative), m, negative ? 0x102 : 0x100);
}
// The unique integer object of this magnitude and sign, or 0.
inline Ptr find_small_int(uint16_t m, bool negative) {
  if (m == 0) negative = false;
  if (Ptr p = indexed_small_int(m, negative)) return p;
  return find_small_int_slow(m, negative);
}
// The unique integer object, made and linked into its chain when new. Allocates.
[[gnu::always_inline]] inline Ptr small_int(uint16_t m, bool negative) {
  if (m == 0) negative = false;
  if (Ptr p = indexed_small_int(m, negative)) return p;
  return small_int_slow(m, negative);
}
// small_int when it needs no allocation that could collect, else 0 (the number area has
// no room for the object without a collection, or torture mode is on).
[[gnu::always_inline]] inline Ptr small_int_now(uint16_t m, bool negative) {
  if (m == 0) negative = false;
  if (Ptr p = indexed_small_int(m, negative)) return p;
  return small_int_now_slow(m, negative);
}
// Sets a bucket word in the small-integer table of every code space.
void set_small_int_bucket(uint16_t bucket, uint16_t word);

// ---- Emulated PC layout ----
uint16_t psp_paragraph();
uint16_t kernel_paragraph();

}  // namespace seglisp
