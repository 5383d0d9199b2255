// The quiet part of the heap, remembered between collections. Most of what a program
// keeps (the library's atoms, their properties and values, the objects its code names)
// stays as it is across many collections, and marking it again each time finds the same
// marks. After a collection the marking from the quiet roots (every atom whose cells did
// not change since the last record, the macro function table and the code) is done once
// more and its marks kept as a bitmap, with a copy of every word they depend on. A
// collection that finds those words as they were (and the bounds moved only outward)
// sets the recorded marks at once and follows only the other roots.
//
// Why the marks come out the same: the full marking of the atoms' cells, the macro
// table and the code marks everything they reach, except that the hash chain conses
// (marked without being followed, after the atoms) stop what the code reaches. The
// record is refused when it holds a chain cons, and a collection whose chains changed
// checks that none of them is in it; everything else is marking of a closed set, whose
// result does not depend on the order. Words that name nothing now but would name an
// object once the atom end, the number bottom or the cons top moves refuse the record,
// as does a mark bit set where there should be none.
#include <algorithm>
#include <cstring>
#include <utility>

#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp::gc {

namespace {

constexpr unsigned kHashBytes = 2 * 2048;

struct Record {
  bool valid = false;
  uint16_t first_collectable = 0, atom_end = 0, number_bottom = 0, cons_boundary = 0,
           cons_top = 0;
  unsigned spaces = 0;
  // The lowest even macro table entry at or above the atom end (a code offset), which
  // the marking would take for an atom once the atom end passed it.
  uint32_t macro_floor = 0x10000;
  // The marking must find every recorded number and chain or recorded cons inside the
  // number bottom and the cons top, which move as objects outside the record come and go.
  uint32_t numbers_from = 0, conses_to = 0;
  std::vector<uint16_t> targets[kMaxCodeSpaces];
  // One bit a word: bit (p >> 1) & 7 of byte p >> 4. The marks, and the hash chain conses.
  // Sized by the first recording (size_once), not at the program's start.
  std::vector<uint8_t> marks, chain_marks, cars, cdrs, hash, macros;
  struct Ratio {
    uint16_t at, numerator, denominator;
  };
  std::vector<Ratio> ratios;
  std::vector<uint16_t> chains;    // the hash chain conses
  std::vector<uint16_t> changing;  // atoms below atom_end left out of the record
  // Collections to let pass before recording again, and how many after the next miss;
  // how many collections the records have served since the last miss.
  unsigned wait = 0, backoff = 0, uses = 0;
};

Record g_record;
std::vector<uint8_t> g_changing;  // by atom pointer / 2: cells seen to change

// The record's buffers and the changing flags (all zero), made when a collection first
// records: a program that ends before that never touches their 170 KB.
void size_once(Record& r) {
  if (!g_changing.empty()) return;
  g_changing.assign(0x8000, 0);
  r.marks.assign(0x1000, 0);
  r.chain_marks.assign(0x1000, 0);
  r.cars.assign(0x10000, 0);
  r.cdrs.assign(0x10000, 0);
  r.hash.assign(kHashBytes, 0);
  r.macros.assign(0x200, 0);
}
QuietPlan g_plan;
bool g_plan_in_use = false;  // set by the marking of this collection
unsigned g_applied = 0;

// Calls f(byte address of the group, in-range mask) for each group of 8 words meeting
// [lo, hi) (even bounds), the mask having bit i for word i inside the range.
template <class F>
inline void for_each_group(uint32_t lo, uint32_t hi, F&& f) {
  if (lo >= hi) return;
  const uint32_t first = lo & ~15u, last = (hi - 1) & ~15u;
  const unsigned head = (0xFFu << ((lo - first) >> 1)) & 0xFFu;
  const unsigned tail = 0xFFu >> ((last + 16 - hi) >> 1);
  if (first == last) {
    f(first, head & tail);
    return;
  }
  f(first, head);
  for (uint32_t at = first + 16; at < last; at += 16) f(at, 0xFFu);
  f(last, tail);
}

#ifdef __SSE2__
inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// 0xFFFF in lane i where bit i of m is set.
inline __m128i lanes(unsigned m) {
  const __m128i bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(int16_t(m)), bits), bits);
}
inline unsigned lane_bits(__m128i all_or_none) {
  return unsigned(_mm_movemask_epi8(_mm_packs_epi16(all_or_none, all_or_none))) & 0xFFu;
}
// Bit i: bit 0 of word i.
inline unsigned low_bits(const uint8_t* p) {
  return lane_bits(_mm_srai_epi16(_mm_slli_epi16(load(p), 15), 15));
}
inline void set_low_bits(uint8_t* p, unsigned m) {
  store(p, _mm_or_si128(load(p), _mm_and_si128(lanes(m), _mm_set1_epi16(1))));
}
inline void clear_low_bits(uint8_t* p, unsigned m) {
  store(p, _mm_andnot_si128(_mm_and_si128(lanes(m), _mm_set1_epi16(1)), load(p)));
}
// Bit i: word i differs.
inline unsigned differing(const uint8_t* p, const uint8_t* q) {
  return ~lane_bits(_mm_cmpeq_epi16(load(p), load(q))) & 0xFFu;
}
#else
inline unsigned low_bits(const uint8_t* p) {
  unsigned m = 0;
  for (unsigned i = 0; i < 8; ++i) m |= unsigned(load16(p + 2 * i) & 1) << i;
  return m;
}
inline void set_low_bits(uint8_t* p, unsigned m) {
  for (unsigned i = 0; i < 8; ++i)
    if (m >> i & 1) store16(p + 2 * i, uint16_t(load16(p + 2 * i) | 1));
}
inline void clear_low_bits(uint8_t* p, unsigned m) {
  for (unsigned i = 0; i < 8; ++i)
    if (m >> i & 1) store16(p + 2 * i, uint16_t(load16(p + 2 * i) & ~1u));
}
inline unsigned differing(const uint8_t* p, const uint8_t* q) {
  unsigned m = 0;
  for (unsigned i = 0; i < 8; ++i) m |= unsigned(load16(p + 2 * i) != load16(q + 2 * i)) << i;
  return m;
}
#endif

inline bool recorded(const Record& r, uint16_t p) { return r.marks[p >> 4] >> ((p >> 1) & 7) & 1; }

// Calls f(chain cons) along every hash chain, as the marking walks them; false when a
// chain ends on a word that would lead on once the cons top moves up, or runs longer
// than the pointer space holds conses.
template <class F>
bool walk_chains(uint16_t cb, uint16_t top, F&& f) {
  const uint8_t* table = hash_table_words();
  uint32_t steps = 0;
  for (uint16_t k = 0; k < 2048; ++k) {
    uint16_t w = load16(table + 2 * k);
    for (; w >= cb && w < top && !(w & 1); w = cdr(w)) {
      if (++steps > 0x8000) return false;
      if (!f(w)) return false;
    }
    if (w >= top && !(w & 1)) return false;
  }
  return true;
}

// The ranges the marks live in: atoms [first collectable, atom end), numbers and conses
// [number bottom, cons top).
template <class F>
void for_each_marked_range(const Record& r, F&& f) {
  f(uint32_t(r.first_collectable), uint32_t(r.atom_end));
  f(uint32_t(r.number_bottom), uint32_t(r.cons_top));
}

// Whether the record still describes the heap. Learns the atoms whose cells changed.
bool holds(Record& r, const CodePointers* const* summaries, unsigned spaces, bool& chains_same,
           bool& learned) {
  learned = false;
  if (sysvar(sv::FIRST_COLLECTABLE) != r.first_collectable || cons_boundary() != r.cons_boundary ||
      atom_end() < r.atom_end || number_bottom() > r.numbers_from ||
      sysvar(sv::CONS_TOP) < r.conses_to || spaces != r.spaces || atom_end() > r.macro_floor)
    return false;
  for (unsigned i = 0; i < spaces; ++i)
    if (!summaries[i] || summaries[i]->targets != r.targets[i]) return false;
  if (std::memcmp(g_seg.fcell, r.macros.data(), 0x100) != 0 ||
      std::memcmp(g_seg.pname, r.macros.data() + 0x100, 0x100) != 0)
    return false;
  // Every atom: one whose cells changed and that the record counted on is learned.
  for_each_group(0x100, r.atom_end, [&](uint32_t at, unsigned m) {
    unsigned d = (differing(g_seg.car + at, r.cars.data() + at) |
                  differing(g_seg.cdr + at, r.cdrs.data() + at)) & m;
    for (; d; d &= d - 1) {
      const uint32_t a = at + 2u * unsigned(__builtin_ctz(d));
      if (!g_changing[a / 2u]) {
        g_changing[a / 2u] = 1;
        learned = true;
      }
    }
  });
  if (learned) return false;
  // The recorded numbers and conses, word for word (their CAR words' mark bits included),
  // and the chain conses.
  bool same = true, chains_moved = false;
  for_each_group(r.numbers_from, r.conses_to, [&](uint32_t at, unsigned in_range) {
    const unsigned m = r.marks[at >> 4] & in_range, h = r.chain_marks[at >> 4];
    if (m | h) {
      const unsigned d = differing(g_seg.car + at, r.cars.data() + at) |
                         differing(g_seg.cdr + at, r.cdrs.data() + at);
      same &= !(d & m);
      chains_moved |= (d & h) != 0;
    }
  });
  if (!same) return false;
  for (const Record::Ratio& q : r.ratios)
    if (fcell(q.at) != q.numerator || pname_offset(q.at) != q.denominator) return false;
  chains_same = !chains_moved && std::memcmp(hash_table_words(), r.hash.data(), kHashBytes) == 0;
  // Chains that changed must hold no recorded cons, which the marking of the code would
  // otherwise have stopped at.
  if (!chains_same &&
      !walk_chains(cons_boundary(), sysvar(sv::CONS_TOP),
                   [&](uint16_t w) { return !(w < r.cons_top && recorded(r, w)); }))
    return false;
  return true;
}

// Records the quiet part of the heap as it is now (every mark clear).
bool record(Record& r) {
  r.valid = false;
  const uint16_t fc = sysvar(sv::FIRST_COLLECTABLE), ae = atom_end(), nb = number_bottom(),
                 cb = cons_boundary(), ct = sysvar(sv::CONS_TOP);
  if (fc < 0x100 || ((fc | ae | nb | cb | ct) & 1) || ae < fc || nb > cb || ct < cb) return false;
  r.first_collectable = fc;
  r.atom_end = ae;
  r.number_bottom = nb;
  r.cons_boundary = cb;
  r.cons_top = ct;
  bool clear = true;
  for_each_marked_range(r, [&](uint32_t lo, uint32_t hi) {
    for_each_group(lo, hi, [&](uint32_t at, unsigned m) { clear &= !(low_bits(g_seg.car + at) & m); });
  });
  if (!clear) return false;
  const unsigned spaces = code_space_count();
  const uint16_t start = sysvar(sv::CODE_START);
  const CodePointers* summaries[kMaxCodeSpaces] = {};
  bool all = true;
  for (unsigned i = 0; i < spaces; ++i) {
    summaries[i] = code_pointers(i, code_space_base(i), start, code_space_top(i));
    checked_code_pointers(i);  // taken for the record, not for a relocation
    all &= summaries[i] != nullptr;
  }
  if (!all) return false;
  bool sound = mark_quiet_roots(g_changing, summaries, spaces);
  // The marks go to the bitmap and are cleared again.
  std::memset(r.marks.data(), 0, r.marks.size());
  for_each_marked_range(r, [&](uint32_t lo, uint32_t hi) {
    for_each_group(lo, hi, [&](uint32_t at, unsigned m) {
      const unsigned bits = low_bits(g_seg.car + at) & m;
      r.marks[at >> 4] |= uint8_t(bits);  // a group may hold atoms and numbers
    });
  });
  r.ratios.clear();
  for (uint32_t n = nb; n < cb; n += 2)
    if (recorded(r, uint16_t(n)) && (cdr(uint16_t(n)) & tag::RATIO))
      r.ratios.push_back({uint16_t(n), fcell(uint16_t(n)), pname_offset(uint16_t(n))});
  r.chains.clear();
  sound = sound && walk_chains(cb, ct, [&](uint16_t w) {
            r.chains.push_back(w);
            return !recorded(r, w);
          });
  for_each_marked_range(r, [&](uint32_t lo, uint32_t hi) {
    for_each_group(lo, hi, [&](uint32_t at, unsigned) {
      if (const unsigned m = r.marks[at >> 4]) clear_low_bits(g_seg.car + at, m);
    });
  });
  if (!sound) return false;
  r.numbers_from = cb;
  r.conses_to = cb;
  for (uint32_t p = nb; p < ct; p += 2)
    if (recorded(r, uint16_t(p))) {
      if (p < cb && r.numbers_from == cb) r.numbers_from = p;
      if (p >= cb) r.conses_to = p + 2;
    }
  std::memset(r.chain_marks.data(), 0, r.chain_marks.size());
  for (uint16_t w : r.chains) {
    r.chain_marks[w >> 4] |= uint8_t(1u << ((w >> 1) & 7));
    if (w + 2u > r.conses_to) r.conses_to = w + 2u;
  }
  std::memcpy(r.cars.data() + 0x100, g_seg.car + 0x100, ae - 0x100u);
  std::memcpy(r.cdrs.data() + 0x100, g_seg.cdr + 0x100, ae - 0x100u);
  std::memcpy(r.cars.data() + nb, g_seg.car + nb, uint32_t(ct) - nb);
  std::memcpy(r.cdrs.data() + nb, g_seg.cdr + nb, uint32_t(ct) - nb);
  std::memcpy(r.hash.data(), hash_table_words(), kHashBytes);
  std::memcpy(r.macros.data(), g_seg.fcell, 0x100);
  std::memcpy(r.macros.data() + 0x100, g_seg.pname, 0x100);
  r.macro_floor = 0x10000;
  for (unsigned off = 0; off < 0x200; off += 2)
    if (const uint16_t w = load16(r.macros.data() + off); !(w & 1) && w >= ae && w < r.macro_floor)
      r.macro_floor = w;
  r.spaces = spaces;
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    if (i < spaces)
      r.targets[i] = summaries[i]->targets;
    else
      r.targets[i].clear();
  r.changing.clear();
  for (uint32_t a = 0x100; a < ae; a += 2)
    if (g_changing[a / 2u]) r.changing.push_back(uint16_t(a));
  r.valid = true;
  return true;
}

}  // namespace

const QuietPlan* apply_quiet_marks(const CodePointers* const* summaries, unsigned spaces) {
  Record& r = g_record;
  g_plan_in_use = false;
  if (!r.valid) return nullptr;
  bool chains_same = false, learned = false;
  if (!holds(r, summaries, spaces, chains_same, learned)) {
    // Records that served less than a recording costs (about a few collections' worth,
    // as when every collection moves the code) wait longer before the next one; learning
    // which atoms change is part of settling in.
    r.valid = false;
    if (!learned) r.backoff = r.uses >= 4 ? 0 : r.backoff < 16 ? 2 * r.backoff + 1 : r.backoff;
    r.wait = r.backoff;
    r.uses = 0;
    return nullptr;
  }
  ++r.uses;
  ++g_applied;
  for (const auto [lo, hi] : {std::pair<uint32_t, uint32_t>{r.first_collectable, r.atom_end},
                              {r.numbers_from, r.conses_to}})
    for (uint32_t at = lo & ~15u; at < hi; at += 16)
      if (const unsigned m = r.marks[at >> 4]) set_low_bits(g_seg.car + at, m);
  g_plan.changing_atoms = &r.changing;
  g_plan.atom_end = r.atom_end;
  g_plan.chains = chains_same ? &r.chains : nullptr;
  g_plan_in_use = true;
  return &g_plan;
}

bool quiet_objects_stay(const Relocation& rel) {
  const Record& r = g_record;
  return g_plan_in_use && rel.first_freed >= r.atom_end && rel.numbers_moved_top <= r.numbers_from &&
         rel.new_cons_top >= r.conses_to;
}

unsigned quiet_marks_applied() { return g_applied; }

void forget_quiet_record() {
  g_record.valid = false;
  g_record.wait = g_record.backoff = 0;
  std::fill(g_changing.begin(), g_changing.end(), 0);
}

void record_quiet_heap(uint16_t first_freed, uint16_t old_atom_end) {
  g_plan_in_use = false;
  if (!collector_shortcuts()) return;
  Record& r = g_record;
  size_once(r);
  if (first_freed < old_atom_end) {
    // Atoms from the first freed one have moved down: what was learned of them goes.
    std::memset(g_changing.data() + first_freed / 2u, 0, (old_atom_end - first_freed) / 2u);
    r.valid = false;
  }
  if (r.valid) return;
  if (r.wait > 0) {
    --r.wait;
    return;
  }
  // A heap that cannot be recorded now is tried again after a while.
  if (!record(r)) r.wait = r.backoff = r.backoff < 16 ? 2 * r.backoff + 1 : r.backoff;
}

}  // namespace seglisp::gc
