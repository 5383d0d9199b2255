// The small-integer table: 512 bucket words at offset 0 of every code space, making each
// single-word integer unique. A chain links numbers through their print-name words
// (1 + next; 1 ends the chain).
#include "memory/code_spaces.h"
#include "memory/core/number_tags.h"
#include "memory/memory.h"

namespace seglisp {

uint16_t small_int_bucket(uint16_t m, bool negative) {
  return negative ? uint16_t(511 - (m % 512)) : uint16_t(m % 512);
}

namespace {
uint16_t bucket_word(uint16_t b) { return load16(g_seg.code + 2 * b); }
}  // namespace

Ptr find_small_int(uint16_t m, bool negative) {
  if (m == 0) negative = false;
  uint16_t want = negative ? tag::BASE | tag::NEGATIVE : tag::BASE;
  for (Ptr n = bucket_word(small_int_bucket(m, negative)); n > 1; n = Ptr(pname_offset(n) - 1))
    if (fcell(n) == m && number_tag(n) == want) return n;
  return 0;
}

Ptr small_int(uint16_t m, bool negative) {
  if (m == 0) negative = false;
  if (Ptr n = find_small_int(m, negative)) return n;
  Ptr n = allocate_number(negative ? tag::BASE | tag::NEGATIVE : tag::BASE, m, 1);
  // The allocation may have collected and moved the chain: walk it afresh.
  uint16_t b = small_int_bucket(m, negative);
  Ptr last = bucket_word(b);
  if (last == 0) {
    set_small_int_bucket(b, n);
    return n;
  }
  while (pname_offset(last) != 1) last = Ptr(pname_offset(last) - 1);
  set_pname_offset(last, uint16_t(n + 1));
  return n;
}

void set_small_int_bucket(uint16_t bucket, uint16_t word) {
  // Also during the cold start, before the first code space is laid out.
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    if (code_space_para(i) != 0) store16(code_space_base(i) + 2 * bucket, word);
}

}  // namespace seglisp
