// Marking: bit 0 of an object's CAR word. Lists are followed along their CDRs and the
// pending CARs wait on an explicit stack in host memory, so marking needs no C++
// recursion and handles any nesting the pointer space can hold.
#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp::gc {

namespace {

// Each cons pushes its CAR at most once (when it is marked), so the pending stack never
// holds more entries than there are conses.
struct PendingStack {
  uint16_t words[0x8000];
};

PendingStack g_pending;

struct Bounds {
  uint16_t first_collectable, atom_end, number_bottom, cons_boundary, cons_top;
};

Bounds bounds() {
  return {sysvar(sv::FIRST_COLLECTABLE), atom_end(), number_bottom(), cons_boundary(),
          sysvar(sv::CONS_TOP)};
}

// A collectable object: an atom at or above the first collectable one, a number or a
// cons in use. Words in the pointer gap or above the cons top name nothing.
inline bool markable(const Bounds& b, uint16_t p) {
  if (p & 1) return false;
  if (p < b.first_collectable) return false;
  if (p < b.atom_end) return true;
  return p >= b.number_bottom && p < b.cons_top;
}

// Set while marking for the quiet-heap record meets a word that names nothing now but
// might once the atom end, the number bottom or the cons top moves.
bool g_outside_seen = false;

template <bool Watch>
inline bool markable_now(const Bounds& b, uint16_t p) {
  if (markable(b, p)) return true;
  if constexpr (Watch) g_outside_seen |= !(p & 1) && p >= b.first_collectable;
  return false;
}

inline void set_mark(uint16_t p) { set_car(p, uint16_t(car(p) | 1)); }
inline bool marked(uint16_t p) { return car(p) & 1; }

// Marks an atom or a number: a ratio's numerator and denominator are integers, whose
// mark bit is all they need.
template <bool Watch>
inline void mark_leaf(const Bounds& b, uint16_t p) {
  set_mark(p);
  if (p >= b.atom_end && (cdr(p) & tag::RATIO)) {
    const uint16_t n = fcell(p), d = pname_offset(p);
    if (markable_now<Watch>(b, n)) set_mark(n);
    if (markable_now<Watch>(b, d)) set_mark(d);
  }
}

// Marks p, which is markable and not yet marked, and everything reachable from it. A
// list is followed along its CDRs; atoms and numbers are marked where they are met, and
// only a CAR that is a cons waits on the pending stack (pushed once, by the cons naming
// it when that cons is marked).
template <bool Watch>
[[gnu::noinline]] void mark_from(const Bounds& b, uint16_t p) {
  if (p < b.cons_boundary) {
    mark_leaf<Watch>(b, p);
    return;
  }
  uint16_t* const pending = g_pending.words;
  uint32_t count = 0;
  set_mark(p);
  for (;;) {
    const uint16_t a = uint16_t(car(p) & ~1u), d = cdr(p);
    if (markable_now<Watch>(b, a) && !marked(a)) {
      if (a < b.cons_boundary)
        mark_leaf<Watch>(b, a);
      else
        pending[count++] = a;
    }
    if (markable_now<Watch>(b, d) && !marked(d)) {
      if (d >= b.cons_boundary) {
        p = d;
        set_mark(p);
        continue;
      }
      mark_leaf<Watch>(b, d);
    }
    // A pending CAR may have been marked since it was pushed.
    do {
      if (count == 0) return;
      p = pending[--count];
    } while (marked(p));
    set_mark(p);
  }
}

template <bool Watch = false>
inline void mark(const Bounds& b, uint16_t p) {
  if (markable_now<Watch>(b, p) && !marked(p)) mark_from<Watch>(b, p);
}

// An atom's value (unless the atom itself) and property list are roots.
template <bool Watch = false>
inline void mark_atom_cells(const Bounds& b, uint16_t a) {
  const uint16_t v = uint16_t(car(a) & ~1u);
  if (v != a) mark<Watch>(b, v);
  mark<Watch>(b, cdr(a));
}

// Whether each of the 8 atoms from a holds itself as value (mark bit aside) and a property
// list word below the first collectable atom.
inline bool plain_atoms_of_8(uint16_t a, uint16_t first_collectable) {
#ifdef __SSE2__
  const __m128i cars = _mm_andnot_si128(
      _mm_set1_epi16(1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_seg.car + a)));
  const __m128i selves = _mm_add_epi16(_mm_set1_epi16(int16_t(a)),
                                       _mm_setr_epi16(0, 2, 4, 6, 8, 10, 12, 14));
  const __m128i cdrs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_seg.cdr + a));
  // cdr < first, unsigned: cdr - (first - 1) saturates to 0.
  const __m128i low = _mm_cmpeq_epi16(
      _mm_subs_epu16(cdrs, _mm_set1_epi16(int16_t(first_collectable - 1))), _mm_setzero_si128());
  return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(cars, selves), low)) == 0xFFFF;
#else
  for (unsigned i = 0; i < 8; ++i) {
    const uint16_t x = uint16_t(a + 2 * i);
    if ((car(x) & ~1u) != x || cdr(x) >= first_collectable) return false;
  }
  return true;
#endif
}

}  // namespace

void mark_roots() {
  const Bounds b = bounds();
  const unsigned n = code_space_count();
  set_code_space_top(n - 1, sysvar(sv::CODE_TOP));
  const uint16_t start = sysvar(sv::CODE_START);
  const CodePointers* summaries[kMaxCodeSpaces] = {};
  for (unsigned i = n; i-- > 0;)
    summaries[i] = code_pointers(i, code_space_base(i), start, uint16_t(code_space_top(i)));
  // With the quiet part of the heap as it was recorded, its marks are set at once, and
  // only the roots that may name something else are followed.
  const QuietPlan* quiet = collector_shortcuts() ? apply_quiet_marks(summaries, n) : nullptr;
  // The integers 0 and 1 head small-integer buckets 0 and 1.
  mark(b, load16(g_seg.code + 0));
  mark(b, load16(g_seg.code + 2));
  uint32_t a = 0x100;
  if (quiet) {
    for (uint16_t v : *quiet->changing_atoms) mark_atom_cells(b, v);
    a = quiet->atom_end;
  } else if (collector_shortcuts() && b.first_collectable != 0) {
    // Most atoms hold themselves as value and a property list that names nothing
    // collectable: runs of eight such atoms are passed over.
    for (; a + 16 <= b.atom_end; a += 16)
      if (!plain_atoms_of_8(uint16_t(a), b.first_collectable))
        for (uint32_t x = a; x < a + 16; x += 2) mark_atom_cells(b, uint16_t(x));
  }
  for (; a < b.atom_end; a += 2) mark_atom_cells(b, uint16_t(a));
  // The hash table keeps its chain conses but not the atoms in them.
  if (quiet && quiet->chains) {
    for (uint16_t w : *quiet->chains) set_mark(w);
  } else {
    // Most bucket words are 0 or an atom: runs of eight with no cons in them are passed over.
    const uint8_t* table = hash_table_words();
    const uint16_t conses = uint16_t(b.cons_top - b.cons_boundary);
    for (uint16_t k = 0; k < 2048; k += 8) {
      if (!any_of_8_in(table + 2 * k, b.cons_boundary, conses)) continue;
      for (uint16_t j = k; j < k + 8; ++j)
        for (uint16_t w = load16(table + 2 * j);
             w >= b.cons_boundary && w < b.cons_top && !(w & 1); w = cdr(w))
          set_mark(w);
    }
  }
  for_each_arg_stack_word([&](uint8_t* w) { mark(b, load16(w)); });
  // The quiet marks hold the rest: the macro function table and the code are as recorded.
  if (quiet) return;
  // Symbols named by the reader's macro function table.
  for (uint16_t off = 0; off < 0x100; off += 2) {
    uint16_t f = load16(g_seg.fcell + off), n = load16(g_seg.pname + off);
    if (f < b.atom_end) mark(b, f);
    if (n < b.atom_end) mark(b, n);
  }
  for (unsigned i = n; i-- > 0;) {
    if (const CodePointers* words = summaries[i]) {
      for (uint16_t t : words->targets) mark(b, t);
      continue;
    }
    for_each_code_word(code_space_base(i), start, code_space_top(i),
                       [&](uint32_t, uint16_t w, bool datum) {
                         if (datum) {
                           mark(b, w);
                         } else if (w < b.cons_boundary) {
                           mark(b, uint16_t(w & ~1u));
                         }
                       });
  }
}

bool mark_quiet_roots(const std::vector<uint8_t>& changing, const CodePointers* const* summaries,
                      unsigned spaces) {
  const Bounds b = bounds();
  g_outside_seen = false;
  for (uint32_t a = 0x100; a < b.atom_end; a += 2)
    if (!changing[a / 2u]) mark_atom_cells<true>(b, uint16_t(a));
  // (Its entries at or above the atom end, code offsets, are the record's to watch.)
  for (uint16_t off = 0; off < 0x100; off += 2)
    for (const uint8_t* segment : {g_seg.fcell, g_seg.pname})
      if (const uint16_t w = load16(segment + off); w < b.atom_end) mark<true>(b, w);
  for (unsigned i = 0; i < spaces; ++i)
    for (uint16_t t : summaries[i]->targets) mark<true>(b, t);
  return !g_outside_seen;
}

}  // namespace seglisp::gc
