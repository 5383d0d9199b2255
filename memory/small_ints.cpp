// The small-integer table: 512 bucket words at offset 0 of every code space, making each
// single-word integer unique. A chain links numbers through their print-name words
// (1 + next; 1 ends the chain).
#include "memory/code_epoch.h"
#include "memory/code_spaces.h"
#include "memory/core/number_tags.h"
#include "memory/memory.h"

namespace seglisp {

namespace {
uint16_t bucket_word(uint16_t b) { return load16(g_seg.code + 2 * b); }
}  // namespace

namespace small_index {
Ptr g_by_value[2 * 65536 - 1];
uint32_t g_collections = 0;
}

namespace {

// When the index last held every member of each chain; 0 never. The stamp changes with
// every collection and every code move (see memory.h).
uint64_t g_complete[512];
// The last member of each complete chain (0 when empty), kept as members are added.
Ptr g_tail[512];
inline uint64_t index_stamp() {
  return (uint64_t(g_code_epochs.moves) << 32 | small_index::g_collections) + 1;
}

// Walks chain b to its end, indexing every member. Returns the member of magnitude m with
// tag `want` (the first one), or 0; `last` is the chain's last member, or 0.
Ptr walk_chain(uint16_t b, uint16_t m, uint16_t want, Ptr& last) {
  Ptr found = 0;
  last = 0;
  for (Ptr n = bucket_word(b); n > 1; n = Ptr(pname_offset(n) - 1)) {
    const uint16_t t = number_tag(n), v = fcell(n);
    if ((t & ~tag::NEGATIVE) == tag::BASE) {
      if (v == m && t == want) {
        if (found == 0) found = n;
      } else {
        small_index::entry(v, (t & tag::NEGATIVE) != 0) = n;
      }
    }
    last = n;
  }
  if (found) small_index::entry(m, want != tag::BASE) = found;
  g_complete[b] = index_stamp();
  g_tail[b] = last;
  return found;
}

inline uint16_t tag_for(bool negative) { return negative ? tag::BASE | tag::NEGATIVE : tag::BASE; }

}  // namespace

Ptr find_small_int_slow(uint16_t m, bool negative) {
  if (m == 0) negative = false;
  const uint16_t b = small_int_bucket(m, negative);
  if (g_complete[b] == index_stamp()) return 0;
  Ptr last;
  return walk_chain(b, m, tag_for(negative), last);
}

namespace {
// Whether p is the last entry of chain b: a chained single-word integer of that bucket
// whose link ends the chain. Every single-word integer in the number range is chained,
// so a pointer that passes is the end whatever moved since it was taken.
bool chain_end(Ptr p, uint16_t b) {
  if (p < number_bottom() || p >= cons_boundary() || car(p) != p || pname_offset(p) != 1) return false;
  const uint16_t t = cdr(p);
  if ((t & ~tag::NEGATIVE) != tag::BASE) return false;
  return small_int_bucket(fcell(p), t & tag::NEGATIVE) == b;
}
}  // namespace

namespace {
// The unique integer object, made and linked into its chain when new, once the index has
// not given it (zero with the positive sign); with `may_collect` false, 0 instead of an
// allocation that could collect.
template <bool may_collect>
Ptr small_int_made(uint16_t m, bool negative) {
  const uint16_t want = tag_for(negative);
  const uint16_t b = small_int_bucket(m, negative);
  Ptr last = 0;
  if (g_complete[b] == index_stamp()) {
    last = g_tail[b];
  } else if (Ptr n = walk_chain(b, m, want, last)) {
    return n;
  }
  if constexpr (!may_collect)
    if (!number_bump_ok()) return 0;
  // A complete chain stays complete: the new member is indexed and becomes its end.
  Ptr n = allocate_number(want, m, 1);
  small_index::entry(m, negative) = n;
  g_tail[b] = n;
  if (bucket_word(b) == 0) {
    set_small_int_bucket(b, n);
    return n;
  }
  // An allocation that may have collected may have moved the chain: then it is walked
  // afresh. Without one, the end just found or remembered is still the end.
  if (last == 0 || (may_collect && (last == n || !chain_end(last, b))))
    for (last = bucket_word(b); pname_offset(last) != 1;) last = Ptr(pname_offset(last) - 1);
  set_pname_offset(last, uint16_t(n + 1));
  return n;
}
}  // namespace

Ptr small_int_slow(uint16_t m, bool negative) { return small_int_made<true>(m, negative); }
Ptr small_int_now_slow(uint16_t m, bool negative) { return small_int_made<false>(m, negative); }

void set_small_int_bucket(uint16_t bucket, uint16_t word) {
  // Also during the cold start, before the first code space is laid out.
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    if (code_space_para(i) != 0) store16(code_space_base(i) + 2 * bucket, word);
}

}  // namespace seglisp
