// Integer values in 64-bit host limbs, read straight from the digit words of integer
// objects and written straight back to the number space. The primitives compute sums,
// differences, products, comparisons and texts of integers this way: the digit words are
// the only representation in memory, the limbs only a working copy of one operation.
// Nothing here allocates Lisp objects except `store_wide`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/core/number_tags.h"
#include "memory/memory.h"

namespace seglisp::numbers {

// A sign and a magnitude of `size()` limbs, least significant first, no zero limb on top.
// Up to kInline limbs (256 bits) live inside the object; larger values take one heap
// block per operand, not one per step.
class Wide {
 public:
  Wide() = default;
  ~Wide() { if (m_p != m_inline) delete[] m_p; }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;

  bool neg = false;
  size_t size() const { return m_n; }
  bool is_zero() const { return m_n == 0; }
  const uint64_t* limbs() const { return m_p; }
  uint64_t* limbs() { return m_p; }
  // Room for n limbs, the content kept; the size is unchanged.
  uint64_t* reserve(size_t n);
  // Sets the size to n limbs (already written) and drops zero limbs from the top.
  void set_size(size_t n);

 private:
  static constexpr size_t kInline = 4;
  uint64_t m_inline[kInline] = {};
  uint64_t* m_p = m_inline;
  size_t m_cap = kInline;
  size_t m_n = 0;
};

// The value of an integer object (single- or multi-word). No allocation of Lisp objects.
void load_wide(Ptr integer, Wide& out);
// The integer object for w: the unique single-word object, or a new multi-word object.
// Allocates (may collect; w is host memory and survives it).
Ptr store_wide(const Wide& w);

// The magnitude of a number when it is an integer of at most four digit words.
[[gnu::always_inline]] inline bool magnitude64(Ptr p, uint64_t& out) {
  const uint16_t t = number_tag(p);
  if (t & tag::RATIO) return false;
  if (!(t & tag::MULTI)) {
    out = fcell(p);
    return true;
  }
  const uint16_t n = fcell(p);
  if (n > 4) return false;
  const uint16_t off = pname_offset(p);
  const uint8_t* d = g_seg.digits;
  uint64_t v = load16(d + off) | uint64_t(load16(d + uint16_t(off - 2))) << 16;
  if (n > 2) v |= uint64_t(load16(d + uint16_t(off - 4))) << 32;
  if (n > 3) v |= uint64_t(load16(d + uint16_t(off - 6))) << 48;
  out = v;
  return true;
}

// A multi-word integer of n <= 4 digit words (those of m) made in one step while nothing
// can collect: torture mode off and room, with the margins that ensure_number_space and
// allocate_number keep, for `asked` digit words (what the general path asks room for: n,
// or more) and the object. The stores are those of the general path (digit words,
// number-space pointer, print-name limit and number-space floor, sign work word, object),
// made from locals; 0 when the general path must be taken.
[[gnu::always_inline]] inline Ptr store_digits_now(uint64_t m, unsigned n, unsigned asked, bool neg) {
  uint8_t* const sys = g_seg.car;  // the system-variable block
  const unsigned at = load16(sys + sv::NUM_SPACE_PTR), floor = load16(sys + sv::NUM_FLOOR);
  const unsigned bottom = load16(sys + sv::NUMBER_BOTTOM), end = load16(sys + sv::ATOM_END);
  // ensure_number_space((asked + 8) * 2) passes with more than asked + 16 free words; a
  // gap of two objects below the bottom passes allocate_number's checks too (and the
  // free words left after the claim are far more than its three).
  if (!alloc::g_plain || at < floor + 2 * asked + 34 || bottom < end + 4) return 0;
  const StringLimits limits =
      string_limits(int(load16(sys + sv::NUM_WINDOW_PARA)) - int(load16(sys + sv::STRING_PARA)),
                    long(at - 2 * n), load16(sys + sv::STRING_FREE));
  uint8_t* const digits = g_seg.digits;
  uint8_t* const cdrs = g_seg.cdr;
  uint8_t* const fcells = g_seg.fcell;
  uint8_t* const pnames = g_seg.pname;
  store16(digits + uint16_t(at), uint16_t(m));
  store16(digits + uint16_t(at - 2), uint16_t(m >> 16));
  if (n > 2) store16(digits + uint16_t(at - 4), uint16_t(m >> 32));
  if (n > 3) store16(digits + uint16_t(at - 6), uint16_t(m >> 48));
  store16(sys + sv::NUM_SPACE_PTR, uint16_t(at - 2 * n));
  store16(sys + sv::PN_LIMIT, limits.limit);
  store16(sys + sv::NUM_FLOOR, limits.floor);
  store16(sys + sv::NUMBER_SIGN_WORK, neg ? tag::BASE | tag::NEGATIVE : tag::BASE);
  const Ptr p = Ptr(bottom - 2);
  store16(sys + sv::NUMBER_BOTTOM, p);
  store16(sys + p, p);
  store16(cdrs + p, uint16_t(tag::BASE | tag::MULTI | (neg ? tag::NEGATIVE : 0)));
  store16(fcells + p, uint16_t(n));
  store16(pnames + p, uint16_t(at));
  return p;
}

// The digit-word count of a magnitude of 2^16 or more.
inline unsigned digit_words_of(uint64_t m) { return unsigned(64 - __builtin_clzll(m) + 15) / 16; }

// store_magnitude past the single-word case and the one-step case.
Ptr store_magnitude_general(uint64_t m, bool neg);
// The integer object of a 64-bit magnitude and a sign. Allocates.
[[gnu::always_inline]] inline Ptr store_magnitude(uint64_t m, bool neg) {
  if (m < 0x10000) return small_int(uint16_t(m), neg);
  if (m < (uint64_t(1) << 32)) {
    if (Ptr p = store_digits_now(m, 2, 2, neg)) return p;
  }
  return store_magnitude_general(m, neg);
}
// The product of a multi-word integer object and a single-word magnitude w >= 2, with the
// given sign. Allocates.
Ptr multiply_by_word(Ptr x, uint16_t w, bool neg);

// r = a + b, or a - b when `subtract`. r must not be a or b.
void wide_add(const Wide& a, const Wide& b, bool subtract, Wide& r);
// r = a * b. r must not be a or b.
void wide_mul(const Wide& a, const Wide& b, Wide& r);
int wide_compare(const Wide& a, const Wide& b);
// The order of two integer objects, read in place. No allocation.
int compare_integer_objects(Ptr a, Ptr b);

// The text of an integer object in radix 2..36, with a 0 in front when the first digit is
// a letter and a minus sign for a negative value.
std::string integer_object_text(Ptr integer, unsigned radix);

}  // namespace seglisp::numbers
