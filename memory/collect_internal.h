// Shared pieces of the allocator, the collector and the resize (squeeze, sizing,
// expand). Included only inside memory/ and by the collector's unit tests.
#pragma once
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

#include "memory/code_spaces.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/pc.h"

namespace seglisp::gc {

// Reserves and limits the collector works to (bytes unless stated).
constexpr unsigned kAtomReserve = 0x200;      // a quarter is the minimum pointer gap
constexpr unsigned kConsReserve = 0x200;      // half is the minimum free cons space
constexpr unsigned kPrintNameReserve = 0x100;
constexpr unsigned kCodeReserve = 0x100;
// The last bytes of the cons space, which allocation leaves alone ("Memory Full" comes
// first) until the top level lets them go after a "Memory Full", so that a line can
// still be read and run (see release_memory_reserve).
constexpr unsigned kFullConsReserve = 0x60;
constexpr unsigned kMinFreePointerSpace = 0x180;  // below it a resize is skipped

// Kernel words of the collector (kernel-segment offsets, among the kernel's own data so
// that they travel with an executable image).
namespace kword {
constexpr uint16_t FRACTION_GAP = 0x9900;     // demand fraction of the pointer gap (x/65536)
constexpr uint16_t FRACTION_STRING = 0x9902;  // demand fraction of the string space
constexpr uint16_t NUMBER_NEED = 0x9904;      // number-space need of the running collection
constexpr uint16_t MEMORY_LIMIT = 0x9906;     // configured top paragraph, 0 = none
constexpr uint16_t EXECUTE_CAP = 0x9908;      // top left by EXECUTE, 0 or 0xFFFF = none
constexpr uint16_t FRACTIONS_SET = 0x990A;    // non-zero once the fractions are initialised
constexpr uint16_t RESERVE_RELEASED = 0x990C; // non-zero while the Memory Full reserve is let go
static_assert(FRACTION_GAP >= kCollectorWordsFirst && RESERVE_RELEASED + 2 <= kCollectorWordsEnd,
              "the collector's words stay inside the kernel range reserved for them");
}  // namespace kword

// ---- Geometry of the live heap ----
inline uint32_t cons_limit_bytes() {
  uint16_t l = sysvar(sv::CONS_LIMIT);
  return l == 0 ? 0x10000u : l;
}
// The highest cons top the pointer space allows (no cons at 0xFFFE).
inline uint32_t cons_ceiling() {
  uint32_t l = cons_limit_bytes();
  return l > 0xFFFE ? 0xFFFE : l;
}
inline uint8_t* abs_paragraph(uint32_t para) { return platform::memory() + (para << 4); }

// Bytes of the pending token record (length word included), 0 when none is pending.
uint32_t pending_token_bytes();
// Free bytes between the print names (pending token included) and the digit words.
uint32_t string_gap_bytes();
uint32_t free_print_name_bytes();  // print-name limit - free pointer - pending token
uint32_t free_digit_bytes();       // number-space pointer - number-space floor

// Whether any of the 8 words at p lies in [lo, lo + span) (span 0: none does). Used to
// skip runs of words that a pass leaves alone.
inline bool any_of_8_in(const uint8_t* p, uint16_t lo, uint16_t span) {
  if (span == 0) return false;
#ifdef __SSE2__
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i off = _mm_sub_epi16(w, _mm_set1_epi16(int16_t(lo)));
  // off < span, unsigned: off - (span - 1) saturates to 0.
  const __m128i over = _mm_subs_epu16(off, _mm_set1_epi16(int16_t(span - 1)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0;
#else
  bool any = false;
  for (int i = 0; i < 8; ++i) any |= uint16_t(load16(p + 2 * i) - lo) < span;
  return any;
#endif
}

// The same for the 16 words at p.
inline bool any_of_16_in(const uint8_t* p, uint16_t lo, uint16_t span) {
  if (span == 0) return false;
#ifdef __SSE2__
  const __m128i base = _mm_set1_epi16(int16_t(lo)), top = _mm_set1_epi16(int16_t(span - 1));
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i over0 = _mm_subs_epu16(_mm_sub_epi16(w0, base), top);
  const __m128i over1 = _mm_subs_epu16(_mm_sub_epi16(w1, base), top);
  const __m128i zero = _mm_setzero_si128();
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(over0, zero), _mm_cmpeq_epi16(over1, zero))) != 0;
#else
  return any_of_8_in(p, lo, span) || any_of_8_in(p + 16, lo, span);
#endif
}

// Bit 0 (a mark bit) of the 8 words at p: 0xAAAA when it is set in every word, 0 when in
// none (one bit per byte, set in the high byte of each word whose bit 0 is set).
inline unsigned low_bits_of_8(const uint8_t* p) {
#ifdef __SSE2__
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return unsigned(_mm_movemask_epi8(_mm_slli_epi16(w, 15))) & 0xAAAAu;
#else
  unsigned m = 0;
  for (int i = 0; i < 8; ++i) m |= unsigned(load16(p + 2 * i) & 1) << (2 * i + 1);
  return m;
#endif
}
// Clears bit 0 of the 8 words at p.
inline void clear_low_bits_of_8(uint8_t* p) {
#ifdef __SSE2__
  __m128i* at = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(at, _mm_andnot_si128(_mm_set1_epi16(1), _mm_loadu_si128(at)));
#else
  for (int i = 0; i < 8; ++i) store16(p + 2 * i, uint16_t(load16(p + 2 * i) & ~1u));
#endif
}

// ---- Collector phases (mark.cpp, compact.cpp, relocate.cpp) ----
void mark_roots();
void sweep_atoms();    // fills SWEEP_ATOM_END and SWEEP_FIRST_FREED
// Returns the top of the numbers that may have moved: every number at or above it kept
// its place and its CAR word names itself.
uint16_t compact_numbers();
// Returns the new cons top.
uint16_t compact_conses();

struct Relocation {
  uint16_t first_freed;  // atoms below it did not move
  uint16_t old_atom_end;
  uint16_t old_number_bottom;
  uint16_t new_cons_top;
  uint16_t old_cons_top;
  uint16_t cons_boundary;
  uint16_t numbers_moved_top;  // numbers below it may have moved
};
void relocate_pointers(const Relocation& r);

// The pointer words of each code space's condensed code (collect_code.cpp): the offsets
// of the words that may name a collectable object (offset | 1 for the datum after a QUOTE
// marker), kept with a copy of the code [start, top) between collections and taken again
// when the code or the bounds differ. Null when the shortcuts are off (then every word is
// visited).
struct CodePointers {
  bool valid = false;
  bool checked = false;  // found in step with the code by this collection's marking
  uint16_t start = 0, top = 0, cons_boundary = 0, first_collectable = 0;
  std::vector<uint16_t> copy;
  std::vector<uint16_t> words;
  // The objects the words name (flag bits cleared), each once in the order of first
  // naming; taken again after a relocation that rewrote a word.
  std::vector<uint16_t> targets;
  bool targets_fresh = false;
};
const CodePointers* code_pointers(unsigned space, const uint8_t* base, uint16_t start,
                                  uint16_t top);
// The list the marking of this collection checked, for the relocation that follows (which
// keeps the copy in step with what it rewrites); the check holds for one relocation.
CodePointers* checked_code_pointers(unsigned space);
// The collector's shortcuts (on by default); the unit tests compare both ways.
void set_collector_shortcuts(bool on);
bool collector_shortcuts();
void finish_atoms_and_numbers(const Relocation& r);

// The quiet part of the heap (collect_quiet.cpp): what the marking from the roots that
// rarely change (the atoms whose cells kept their words, the macro function table, the
// code) reaches, recorded after a collection with a copy of the words it depends on.
// While those words are the same, a collection sets those marks at once and follows
// only the other roots: the marks come out as the full marking would set them.
struct QuietPlan {
  const std::vector<uint16_t>* changing_atoms = nullptr;  // below atom_end, marked as usual
  uint16_t atom_end = 0;                 // atoms from here on are marked as usual
  const std::vector<uint16_t>* chains = nullptr;  // the hash chain conses, when unchanged
};
// Before marking: null unless the record holds, else its marks are set.
const QuietPlan* apply_quiet_marks(const CodePointers* const* summaries, unsigned spaces);
// Marks from the quiet roots (the atoms not flagged in `changing`, by pointer / 2): false
// when a word met names nothing now but might once the heap's bounds move.
bool mark_quiet_roots(const std::vector<uint8_t>& changing, const CodePointers* const* summaries,
                      unsigned spaces);
// After a collection (atoms from first_freed to old_atom_end moved or went): records the
// quiet part when it is due.
void record_quiet_heap(uint16_t first_freed, uint16_t old_atom_end);
// Whether this collection set the recorded marks and, relocated as r says, leaves every
// recorded object where it was.
bool quiet_objects_stay(const Relocation& r);
// How many collections have set the recorded marks, and a fresh start of the record (for
// the tests).
unsigned quiet_marks_applied();
void forget_quiet_record();

// The atom hash table's 2048 bucket words.
inline uint8_t* hash_table_words() { return g_seg.psp + kHashTableOffset; }

// The side index of interning (atoms.cpp). Dropped by whatever may change the buckets or
// move atoms; a collection that freed no atom keeps an index that was in step with the
// buckets before it, taking the new bucket words (chain conses may have moved).
void forget_atom_index();
bool atom_index_in_sync();
void keep_atom_index();

// ---- Thresholds, statistics, demand (collect.cpp) ----
// The demand fractions start at 0x4000 and 0x2000 in a fresh kernel.
void init_fractions_once();
bool thresholds_met();
// Whether the top level has let the cons reserve go (after a "Memory Full").
bool reserve_released();
void update_demand_fractions();
// The statistics line without its CR LF, and its output.
std::string statistics_line(const char* tag, uint16_t count);
void write_statistics(const char* tag, uint16_t count, bool fresh_line);
uint16_t memory_top_paragraph();

// ---- Sizing (sizing.cpp) ----
// The size table: the heap's segment sizes in paragraphs, as an image stores them.
struct HeapSizes {
  int32_t kernel_paras = 0;  // the kernel segment
  int32_t string_paras = 0;  // the string space, from its base to the function-cell segment
  int32_t atom_paras = 0;    // each of the function-cell and print-name segments
  int32_t cons_paras = 0;    // each of the CAR and CDR segments
  unsigned code_spaces = 1;
  int32_t code_paras[kMaxCodeSpaces] = {};  // each code space
  // The squeezed distance of the cons boundary above the code start, in words.
  int32_t cons_boundary_words = 0;
};
struct SizingResult {
  HeapSizes sizes;
  uint32_t code_gap_bytes = 0;
};
// The sizing of a squeezed heap: false when the memory cannot hold it.
bool compute_sizes(const HeapSizes& squeezed, SizingResult& out);
// The sizes a squeeze of the live heap would record.
HeapSizes squeezed_sizes_of_live_heap();
HeapSizes read_size_table();
void write_size_table(const HeapSizes& s);
// Step 15 of a collection: true when a segment lies outside the resize band.
bool resize_wanted();
// A resize (squeeze, sizing, expand) if the pointer space allows it and the memory can
// hold the result; false when skipped.
bool try_resize(unsigned protected_bytes);

// ---- Verification (verify.cpp) ----
bool verify_wanted();
void verify_or_abort(const char* when);

}  // namespace seglisp::gc
