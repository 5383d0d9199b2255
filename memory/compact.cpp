// Compaction in place. Atoms slide down in order with their print names; numbers slide
// up toward the cons boundary in order with their digit words; conses are compacted
// from both ends. Every moved object leaves a forwarding word in its old slot: the
// print-name word for an atom, the CAR word for a number or a cons.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp::gc {

namespace {

inline bool marked(uint16_t p) { return car(p) & 1; }
inline void clear_mark(uint16_t p) { set_car(p, uint16_t(car(p) & ~1u)); }

[[gnu::always_inline]] inline bool collectable_atom(uint16_t a) {
  uint16_t v = car(a);
  return !(v & 1) && v == a && cdr(a) == NIL && fcell(a) == kUndefinedDescriptor;
}

// Whether any of the 8 atoms from a is collectable.
inline bool any_collectable_atom_of_8(uint16_t a) {
#ifdef __SSE2__
  const auto words = [a](const uint8_t* segment) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(segment + a));
  };
  const __m128i selves =
      _mm_add_epi16(_mm_set1_epi16(int16_t(a)), _mm_setr_epi16(0, 2, 4, 6, 8, 10, 12, 14));
  const __m128i self = _mm_cmpeq_epi16(words(g_seg.car), selves);
  const __m128i no_plist = _mm_cmpeq_epi16(words(g_seg.cdr), _mm_set1_epi16(int16_t(NIL)));
  const __m128i undefined =
      _mm_cmpeq_epi16(words(g_seg.fcell), _mm_set1_epi16(int16_t(kUndefinedDescriptor)));
  return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(self, no_plist), undefined)) != 0;
#else
  for (unsigned i = 0; i < 8; ++i)
    if (collectable_atom(uint16_t(a + 2 * i))) return true;
  return false;
#endif
}

// Cuts atom x out of its hash bucket. A chain cons cut out stays marked, so it is freed
// only by the next collection; it is emptied (NIL . NIL) so that it names no freed atom
// meanwhile.
void drop_chain_cons(uint16_t k) {
  set_car(k, uint16_t(NIL | 1));
  set_cdr(k, NIL);
}

void remove_from_bucket(uint16_t x) {
  uint16_t k = hash_name(pname_bytes(x), pname_length(x));
  uint16_t w = hash_bucket_word(k);
  uint16_t cb = cons_boundary();
  if (w == x) {
    set_hash_bucket_word(k, 0);
    return;
  }
  if (w < cb) return;
  if ((car(w) & ~1u) == x) {
    set_hash_bucket_word(k, cdr(w));
    drop_chain_cons(w);
    return;
  }
  if (cdr(w) == x) {
    set_hash_bucket_word(k, uint16_t(car(w) & ~1u));
    drop_chain_cons(w);
    return;
  }
  for (uint16_t prev = w, cur = cdr(w); cur >= cb; prev = cur, cur = cdr(cur)) {
    if ((car(cur) & ~1u) == x) {
      set_cdr(prev, cdr(cur));
      drop_chain_cons(cur);
      return;
    }
    if (cdr(cur) == x) {
      set_cdr(prev, uint16_t(car(cur) & ~1u));
      drop_chain_cons(cur);
      return;
    }
  }
}

// The swept atoms of one sweep, cut out of their buckets a bucket at a time: the same
// chains and the same dropped conses as cutting them out one by one (remove_from_bucket,
// oldest first), whose result does not depend on the order: the atoms left keep their
// order and the conses of all but the last of them, the last one ends the chain (or is
// the bucket word itself), and every other chain cons is dropped. A chain holding a swept
// atom twice (only a program writing over the chains makes one) is cut one by one.
class BucketSweep {
 public:
  void add(uint16_t x) {
    const uint16_t b = hash_name(pname_bytes(x), pname_length(x));
    if (m_bucket.size() < atom_end() / 2u) m_bucket.resize(atom_end() / 2u, kNone);
    m_bucket[x / 2u] = b;
    m_swept.push_back(x);
    if (m_count[b]++ == 0) m_buckets.push_back(b);
  }
  void finish() {
    for (uint16_t b : m_buckets) {
      if (!cut_bucket(b))
        for (uint16_t x : m_swept)
          if (m_bucket[x / 2u] == b) remove_from_bucket(x);
      m_count[b] = 0;
    }
    for (uint16_t x : m_swept) m_bucket[x / 2u] = kNone;
    m_swept.clear();
    m_buckets.clear();
  }

 private:
  static constexpr uint16_t kNone = 0xFFFF, kSeen = 0xFFFE;
  bool listed(uint16_t a) const { return !(a & 1) && a / 2u < m_bucket.size(); }
  bool cut_bucket(uint16_t b) {
    const uint16_t cb = cons_boundary();
    m_cells.clear();
    m_atoms.clear();
    uint16_t w = hash_bucket_word(b);
    if (w == 0) return true;
    for (; w >= cb; w = cdr(w)) {
      if (m_cells.size() > 0x8000) return false;
      m_cells.push_back(w);
      m_atoms.push_back(uint16_t(car(w) & ~1u));
    }
    m_atoms.push_back(w);  // the last atom, in the last cons's CDR (or the bucket word)
    // Which atoms stay; a swept atom met twice leaves the bucket to the one-by-one cut.
    m_kept.clear();
    unsigned found = 0;
    bool twice = false;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
      const uint16_t a = m_atoms[i];
      if (listed(a)) {
        uint16_t& v = m_bucket[a / 2u];
        if (v == b) {
          v = kSeen;
          ++found;
          continue;
        }
        if (v == kSeen) twice = true;
      }
      m_kept.push_back(uint32_t(i));
    }
    for (uint16_t a : m_atoms)
      if (listed(a) && m_bucket[a / 2u] == kSeen) m_bucket[a / 2u] = b;
    if (twice) return false;
    if (found == 0) return true;
    for (size_t i = 0; i < m_cells.size(); ++i) drop(i);
    const size_t m = m_kept.size();
    if (m == 0) {
      set_hash_bucket_word(b, 0);
      return true;
    }
    if (m == 1) {
      set_hash_bucket_word(b, m_atoms[m_kept[0]]);
      return true;
    }
    // The kept atoms but the last keep their conses, linked in order.
    for (size_t j = 0; j + 1 < m; ++j) {
      const uint16_t cell = m_cells[m_kept[j]];
      set_car(cell, m_cars[m_kept[j]]);
      set_cdr(cell, j + 2 < m ? m_cells[m_kept[j + 1]] : m_atoms[m_kept[j + 1]]);
    }
    set_hash_bucket_word(b, m_cells[m_kept[0]]);
    return true;
  }
  // Drops a chain cons, remembering its CAR word (mark included) for a cons that stays.
  void drop(size_t i) {
    if (m_cars.size() < m_cells.size()) m_cars.resize(m_cells.size());
    m_cars[i] = car(m_cells[i]);
    drop_chain_cons(m_cells[i]);
  }

  std::vector<uint16_t> m_bucket;  // by atom pointer / 2: its bucket while it is swept
  std::vector<uint16_t> m_swept, m_buckets, m_cells, m_atoms, m_cars;
  std::vector<uint32_t> m_kept;
  uint16_t m_count[2048] = {};
};

BucketSweep& bucket_sweep() {
  static BucketSweep s;
  return s;
}

uint16_t int_bucket_word(uint16_t b) { return load16(g_seg.code + 2 * b); }
void set_int_bucket_word(uint16_t b, uint16_t w) { store16(g_seg.code + 2 * b, w); }

// Chain links are old pointers; where a number's words are now is its CAR word (the
// forwarding word once it has moved, the number itself before).
inline uint16_t where(uint16_t n) { return uint16_t(car(n) & ~1u); }

bool unlink_small_int(uint16_t x, uint16_t bucket) {
  uint16_t head = int_bucket_word(bucket);
  if (head == 0) return false;
  if (head == x) {
    set_int_bucket_word(bucket, uint16_t(pname_offset(x) - 1));
    return true;
  }
  uint16_t prev = head;
  for (int guard = 0; guard < 0x8000; ++guard) {
    uint16_t at = where(prev);
    uint16_t next = uint16_t(pname_offset(at) - 1);
    if (next == 0) return false;
    if (next == x) {
      set_pname_offset(at, pname_offset(x));
      return true;
    }
    prev = next;
  }
  return false;
}

void remove_small_int(uint16_t x) {
  uint16_t m = fcell(x);
  bool neg = cdr(x) & tag::NEGATIVE;
  if (!unlink_small_int(x, small_int_bucket(m, neg))) unlink_small_int(x, small_int_bucket(m, !neg));
}

inline bool is_single_word(uint16_t tag_word) { return (tag_word & 0xC) == 0; }
inline bool is_multi_word(uint16_t tag_word) { return (tag_word & 0xC) == tag::MULTI; }

// Where each single-word integer sits in the small-integer chains, so that a compaction
// freeing many of them cuts each out at once instead of walking its chain from the head.
// Taken before any number moves, and only from sound chains (every member a single-word
// integer in the number space, met once, a freed one in the bucket of its sign or of the
// other sign): then each cut is the one the walk from the head would make, with the same
// stores in the same order. Other chains are cut by the walk.
class ChainIndex {
 public:
  bool build(uint16_t bottom, uint16_t cb) {
    if (++m_gen == 0) {
      for (Entry& e : m_entries) e.stamp = 0;
      m_gen = 1;
    }
    const uint16_t span = uint16_t(cb - bottom);
    for (uint16_t b = 0; b < 512; ++b) {
      uint16_t prev = 0;
      for (uint16_t n = int_bucket_word(b); n != 0; n = uint16_t(pname_offset(n) - 1)) {
        if ((n & 1) || uint16_t(n - bottom) >= span || !is_single_word(cdr(n))) return false;
        Entry& e = m_entries[n / 2u];
        if (e.stamp == m_gen) return false;
        if (!marked(n)) {
          // The bucket of its sign or of the other sign.
          const uint16_t m = fcell(n);
          if (b != small_int_bucket(m, false) && b != small_int_bucket(m, true)) return false;
        }
        e = {m_gen, b, prev};
        prev = n;
      }
    }
    return true;
  }
  // Cuts the freed integer x (not moved) out of its chain, if it is in one.
  void remove(uint16_t x) {
    Entry& e = m_entries[x / 2u];
    if (e.stamp != m_gen) return;
    e.stamp = 0;
    const uint16_t link = pname_offset(x), prev = e.pred, next = uint16_t(link - 1);
    if (prev == 0)
      set_int_bucket_word(e.bucket, next);
    else
      set_pname_offset(where(prev), link);
    if (next != 0 && m_entries[next / 2u].stamp == m_gen) m_entries[next / 2u].pred = prev;
  }

 private:
  struct Entry {
    uint32_t stamp;
    uint16_t bucket, pred;
  };
  uint32_t m_gen = 0;
  Entry m_entries[0x8000] = {};
};

ChainIndex g_chain_index;

// Whether the index pays: each walk from a head passes about a quarter of the chain
// members per bucket (half the chain, a chain being two buckets' worth at most), while
// the index visits every member once and every bucket word.
bool chain_index_pays(uint32_t freed, uint32_t singles) {
  return uint64_t(freed) * singles > 170u * (2000u + 12u * uint64_t(singles));
}

// Counts the single-word integers among the numbers [from, to), and the unmarked ones
// among them, eight at a time where it can.
void count_singles(uint16_t from, uint16_t to, uint32_t& singles, uint32_t& freed) {
  uint32_t q = from;
#ifdef __SSE2__
  // Per-lane counts (a true comparison is -1); at most 4096 blocks, so no lane overflows.
  const __m128i size_bits = _mm_set1_epi16(0xC), zero = _mm_setzero_si128();
  __m128i lanes_single = zero, lanes_freed = zero;
  for (; q + 16 <= to; q += 16) {
    const __m128i tags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_seg.cdr + q));
    const __m128i cars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_seg.car + q));
    const __m128i single = _mm_cmpeq_epi16(_mm_and_si128(tags, size_bits), zero);
    // Bit 0 clear: unmarked.
    const __m128i unmarked = _mm_cmpeq_epi16(_mm_slli_epi16(cars, 15), zero);
    lanes_single = _mm_sub_epi16(lanes_single, single);
    lanes_freed = _mm_sub_epi16(lanes_freed, _mm_and_si128(single, unmarked));
  }
  uint16_t counts[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), lanes_single);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + 8), lanes_freed);
  for (int i = 0; i < 8; ++i) {
    singles += counts[i];
    freed += counts[8 + i];
  }
#endif
  for (; q < to; q += 2)
    if (is_single_word(cdr(uint16_t(q)))) {
      ++singles;
      freed += !marked(uint16_t(q));
    }
}

}  // namespace

void sweep_atoms() {
  const uint16_t end = atom_end();
  uint32_t a = sysvar(sv::FIRST_COLLECTABLE);
  if (collector_shortcuts())
    for (; a + 16 <= end && !any_collectable_atom_of_8(uint16_t(a)); a += 16)
      clear_low_bits_of_8(g_seg.car + a);
  for (; a < end && !collectable_atom(uint16_t(a)); a += 2) clear_mark(uint16_t(a));
  if (a >= end) {
    set_sysvar(sv::SWEEP_ATOM_END, end);
    set_sysvar(sv::SWEEP_FIRST_FREED, end);
    return;
  }
  const uint16_t first = uint16_t(a);
  // The buckets first, while every print name is where it was.
  BucketSweep& buckets = bucket_sweep();
  for (uint32_t x = first; x < end; x += 2)
    if (collectable_atom(uint16_t(x))) buckets.add(uint16_t(x));
  buckets.finish();
  uint32_t d = first;
  uint32_t dest = pname_offset(first);
  for (a += 2; a < end; a += 2) {
    uint16_t p = uint16_t(a);
    if (collectable_atom(p)) continue;
    set_car(uint16_t(d), uint16_t(car(p) & ~1u));
    set_cdr(uint16_t(d), cdr(p));
    set_fcell(uint16_t(d), fcell(p));
    uint16_t off = pname_offset(p);
    uint32_t len = uint32_t(load16(g_seg.names + off)) + 2;
    std::memmove(g_seg.names + dest, g_seg.names + off, len);
    dest += len;
    set_pname_offset(p, uint16_t(d));
    d += 2;
  }
  if (uint32_t pending = pending_token_bytes())
    std::memmove(g_seg.names + dest, g_seg.names + sysvar(sv::STRING_FREE), pending);
  set_sysvar(sv::STRING_FREE, uint16_t(dest));
  recompute_string_limits();
  set_sysvar(sv::SWEEP_ATOM_END, uint16_t(d));
  set_sysvar(sv::SWEEP_FIRST_FREED, first);
}

uint16_t compact_numbers() {
  const uint16_t bottom = number_bottom();
  int32_t p = int32_t(cons_boundary()) - 2;
  int32_t last_multi = -1;
  uint32_t singles = 0;
  // A number whose CAR word names something else (only a store into the number space
  // makes one) is mapped through that word like a moved one.
  int32_t odd_car = -1;
  for (; p >= bottom && marked(uint16_t(p)); p -= 2) {
    clear_mark(uint16_t(p));
    const uint16_t t = cdr(uint16_t(p));
    if (is_multi_word(t)) last_multi = p;
    singles += is_single_word(t);
    if (car(uint16_t(p)) != p && odd_car < 0) odd_car = p;
  }
  if (p < bottom) return uint16_t(odd_car >= 0 ? odd_car + 2 : bottom);
  const uint16_t moved_top = uint16_t(odd_car >= 0 ? odd_car + 2 : p + 2);
  uint32_t nsp = 0xFFFE;
  if (last_multi >= 0)
    nsp = uint32_t(pname_offset(uint16_t(last_multi))) - 2u * fcell(uint16_t(last_multi));
  int32_t d = p;
  bool indexed = false;
  if (collector_shortcuts()) {
    uint32_t freed = 0;
    count_singles(bottom, uint16_t(p + 2), singles, freed);
    indexed = chain_index_pays(freed, singles) && g_chain_index.build(bottom, cons_boundary());
  }
  for (; p >= bottom; p -= 2) {
    uint16_t n = uint16_t(p);
    uint16_t t = cdr(n);
    if (!marked(n)) {
      if (is_single_word(t)) {
        if (indexed)
          g_chain_index.remove(n);
        else
          remove_small_int(n);
      }
      continue;
    }
    uint16_t w1 = fcell(n), w2 = pname_offset(n);
    if (is_multi_word(t)) {
      // Digit words keep their order and only move up: least significant at the top.
      uint32_t bytes = 2u * w1;
      std::memmove(g_seg.digits + nsp + 2 - bytes, g_seg.digits + w2 + 2 - bytes, bytes);
      w2 = uint16_t(nsp);
      nsp -= bytes;
    }
    uint16_t to = uint16_t(d);
    set_cdr(to, t);
    set_fcell(to, w1);
    set_pname_offset(to, w2);
    set_car(n, to);
    d -= 2;
  }
  set_sysvar(sv::NUMBER_BOTTOM, uint16_t(d + 2));
  set_sysvar(sv::NUM_SPACE_PTR, uint16_t(nsp));
  recompute_string_limits();
  return moved_top;
}

uint16_t compact_conses() {
  uint32_t low = cons_boundary(), high = sysvar(sv::CONS_TOP);
  uint8_t* const cars = g_seg.car;
  uint8_t* const cdrs = g_seg.cdr;
  // With the shortcuts, once a free cons is met below the top (a cons in use above the
  // bottom), the runs of eight like it that follow are passed over (and unmarked) whole.
  const bool runs = collector_shortcuts();
  for (;;) {
    while (high > low && !(load16(cars + high - 2) & 1)) {
      high -= 2;
      if (runs)
        while (high >= low + 16 && low_bits_of_8(cars + high - 16) == 0) high -= 16;
    }
    if (high == low) break;
    for (uint16_t c; low < high && ((c = load16(cars + low)) & 1);) {
      store16(cars + low, uint16_t(c & ~1u));
      low += 2;
      if (runs)
        while (low + 16 <= high && low_bits_of_8(cars + low) == 0xAAAAu) {
          clear_low_bits_of_8(cars + low);
          low += 16;
        }
    }
    if (low == high) break;
    const uint32_t from = high - 2, to = low;
    store16(cars + to, uint16_t(load16(cars + from) & ~1u));
    store16(cdrs + to, load16(cdrs + from));
    store16(cars + from, uint16_t(to));
    low += 2;
    high -= 2;
  }
  return uint16_t(low);
}

}  // namespace seglisp::gc
