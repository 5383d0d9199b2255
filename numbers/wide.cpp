// Integers in 64-bit host limbs (see wide.h). Digit word i of a multi-word integer lies at
// offset p - 2i of the number-space window, so four consecutive digit words, read as one
// little-endian 64-bit load from p - 8j - 6, hold limb j with its 16-bit lanes in reverse
// order; `swap_lanes` turns such a load into the limb and back.
#include "numbers/wide.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "memory/memory.h"
#include "numbers/numbers_internal.h"

namespace seglisp::numbers {

namespace {

using u128 = unsigned __int128;

inline uint64_t swap_lanes(uint64_t x) {
  x = (x << 32) | (x >> 32);
  return ((x & 0x0000FFFF0000FFFFull) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFull);
}

// Magnitudes as limb arrays.
int compare_limbs(const uint64_t* a, size_t na, const uint64_t* b, size_t nb) {
  if (na != nb) return na < nb ? -1 : 1;
  for (size_t i = na; i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// r = a + b with na >= nb; r has room for na + 1 limbs. Returns the limb count.
size_t add_limbs(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* r) {
  unsigned char carry = 0;
  size_t i = 0;
  for (; i < nb; ++i) {
    u128 s = u128(a[i]) + b[i] + carry;
    r[i] = uint64_t(s);
    carry = uint64_t(s >> 64) != 0;
  }
  for (; i < na; ++i) {
    uint64_t s = a[i] + carry;
    carry = carry && s == 0;
    r[i] = s;
  }
  r[na] = carry;
  return na + 1;
}

// r = a - b with a >= b (so na >= nb). Returns na; the caller strips zero limbs.
size_t sub_limbs(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* r) {
  uint64_t borrow = 0;
  size_t i = 0;
  for (; i < nb; ++i) {
    uint64_t d = a[i] - b[i];
    uint64_t out = d - borrow;
    borrow = (a[i] < b[i]) | (d < borrow);
    r[i] = out;
  }
  for (; i < na; ++i) {
    r[i] = a[i] - borrow;
    borrow = borrow && a[i] == 0;
  }
  return na;
}

}  // namespace

uint64_t* Wide::reserve(size_t n) {
  if (n <= m_cap) return m_p;
  size_t cap = std::max(n, 2 * m_cap);
  uint64_t* p = new uint64_t[cap];
  std::copy(m_p, m_p + m_n, p);
  if (m_p != m_inline) delete[] m_p;
  m_p = p;
  m_cap = cap;
  return m_p;
}

void Wide::set_size(size_t n) {
  while (n > 0 && m_p[n - 1] == 0) --n;
  m_n = n;
  if (n == 0) neg = false;
}

void load_wide(Ptr p, Wide& out) {
  const uint16_t t = number_tag(p);
  out.neg = t & tag::NEGATIVE;
  if (!(t & tag::MULTI)) {
    out.reserve(1)[0] = fcell(p);
    out.set_size(1);
    return;
  }
  const size_t n = fcell(p);
  const uint16_t off = pname_offset(p);
  const size_t nl = (n + 3) / 4;
  uint64_t* l = out.reserve(nl);
  const uint8_t* base = g_seg.digits;
  size_t full = 0;
  if (size_t(off) >= 2 * (n - 1)) {  // the words do not wrap around the window
    full = n / 4;
    for (size_t j = 0; j < full; ++j) {
      uint64_t x;
      std::memcpy(&x, base + off - 8 * j - 6, 8);
      l[j] = swap_lanes(x);
    }
  }
  for (size_t j = full; j < nl; ++j) l[j] = 0;
  for (size_t i = 4 * full; i < n; ++i)
    l[i / 4] |= uint64_t(load16(base + uint16_t(off - 2 * i))) << (16 * (i % 4));
  out.set_size(nl);
}

Ptr store_wide(const Wide& w) {
  const size_t nl = w.size();
  if (nl == 0) return zero();
  const uint64_t* l = w.limbs();
  const size_t n = 4 * (nl - 1) + (std::bit_width(l[nl - 1]) + 15) / 16;
  if (n == 1) return small_int(uint16_t(l[0]), w.neg);
  const uint16_t at = digit_words_at(n);  // may collect: the words are written after it
  uint8_t* base = g_seg.digits;
  const size_t full = n / 4;
  for (size_t j = 0; j < full; ++j) {
    uint64_t x = swap_lanes(l[j]);
    std::memcpy(base + at - 8 * j - 6, &x, 8);
  }
  for (size_t i = 4 * full; i < n; ++i)
    store16(base + uint16_t(at - 2 * i), uint16_t(l[i / 4] >> (16 * (i % 4))));
  return claim_digit_words(at, n, w.neg);
}

Ptr store_magnitude_general(uint64_t m, bool neg) {
  if (m < 0x10000) return small_int(uint16_t(m), neg);
  const unsigned n = digit_words_of(m);
  if (Ptr p = store_digits_now(m, n, n, neg)) return p;
  const uint16_t at = digit_words_at(n);  // may collect: the words are written after it
  uint8_t* base = g_seg.digits;
  for (unsigned i = 0; i < n; ++i) store16(base + uint16_t(at - 2 * i), uint16_t(m >> (16 * i)));
  return claim_digit_words(at, n, neg);
}

// Reads the digit words of the source two at a time: a 32-bit load at p - 2i - 2 holds
// words i + 1 and i in its halves the wrong way round, so one rotation makes the 32-bit
// limb, and its product with the word plus the carry fits in 64 bits. The product is made
// in a single pass from digit words to digit words.
Ptr multiply_by_word(Ptr x, uint16_t w, bool neg) {
  if (w == 0) return zero();
  const size_t n = fcell(x);
  Protect keep(x);
  const uint16_t at = digit_words_at(n + 1);  // may collect and move x
  const uint16_t from = pname_offset(keep[0]);
  uint8_t* base = g_seg.digits;
  uint64_t carry = 0;
  size_t i = 0;
  if (size_t(from) >= 2 * (n - 1) && size_t(at) >= 2 * n) {  // no wrap around the window
    const uint8_t* src = base + from - 2;
    uint8_t* dst = base + at - 2;
    for (; i + 4 <= n; i += 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, src - 2 * i, 4);
      std::memcpy(&hi, src - 2 * i - 4, 4);
      const uint64_t p0 = uint64_t(std::rotl(lo, 16)) * w + carry;
      const uint64_t p1 = uint64_t(std::rotl(hi, 16)) * w + (p0 >> 32);
      carry = p1 >> 32;
      const uint32_t out0 = std::rotl(uint32_t(p0), 16), out1 = std::rotl(uint32_t(p1), 16);
      std::memcpy(dst - 2 * i, &out0, 4);
      std::memcpy(dst - 2 * i - 4, &out1, 4);
    }
  }
  for (; i < n; ++i) {
    uint64_t p = uint64_t(load16(base + uint16_t(from - 2 * i))) * w + carry;
    store16(base + uint16_t(at - 2 * i), uint16_t(p));
    carry = p >> 16;
  }
  size_t count = n;
  while (carry != 0) {
    store16(base + uint16_t(at - 2 * count++), uint16_t(carry));
    carry >>= 16;
  }
  return claim_digit_words(at, count, neg);
}

void wide_add(const Wide& a, const Wide& b, bool subtract, Wide& r) {
  const bool bneg = b.neg != (subtract && !b.is_zero());
  const Wide* big = &a;
  const Wide* small = &b;
  bool neg = a.neg;
  if (a.neg == bneg) {
    if (a.size() < b.size()) std::swap(big, small);
    uint64_t* out = r.reserve(big->size() + 1);
    size_t n = add_limbs(big->limbs(), big->size(), small->limbs(), small->size(), out);
    r.neg = neg;
    r.set_size(n);
    return;
  }
  int c = compare_limbs(a.limbs(), a.size(), b.limbs(), b.size());
  if (c == 0) {
    r.set_size(0);
    return;
  }
  if (c < 0) {
    std::swap(big, small);
    neg = bneg;
  }
  uint64_t* out = r.reserve(big->size());
  size_t n = sub_limbs(big->limbs(), big->size(), small->limbs(), small->size(), out);
  r.neg = neg;
  r.set_size(n);
}

// Schoolbook product: each limb of the shorter operand times the longer one is added into
// the partial result one limb further up; a limb product plus two limbs fits in 128 bits.
void wide_mul(const Wide& a, const Wide& b, Wide& r) {
  if (a.is_zero() || b.is_zero()) {
    r.set_size(0);
    return;
  }
  const Wide& lng = a.size() >= b.size() ? a : b;
  const Wide& sht = a.size() >= b.size() ? b : a;
  const size_t nl = lng.size(), ns = sht.size();
  uint64_t* out = r.reserve(nl + ns);
  std::fill(out, out + nl + ns, 0);
  const uint64_t* x = lng.limbs();
  const uint64_t* y = sht.limbs();
  for (size_t j = 0; j < ns; ++j) {
    const uint64_t w = y[j];
    if (w == 0) continue;
    uint64_t carry = 0;
    uint64_t* row = out + j;
    for (size_t i = 0; i < nl; ++i) {
      u128 p = u128(x[i]) * w + row[i] + carry;
      row[i] = uint64_t(p);
      carry = uint64_t(p >> 64);
    }
    row[nl] = carry;
  }
  r.neg = a.neg != b.neg;
  r.set_size(nl + ns);
}

int wide_compare(const Wide& a, const Wide& b) {
  if (a.neg != b.neg) return a.neg ? -1 : 1;
  int c = compare_limbs(a.limbs(), a.size(), b.limbs(), b.size());
  return a.neg ? -c : c;
}

int compare_integer_objects(Ptr a, Ptr b) {
  const uint16_t ta = number_tag(a), tb = number_tag(b);
  const bool na = ta & tag::NEGATIVE, nb = tb & tag::NEGATIVE;
  if (na != nb) return na ? -1 : 1;
  int c;
  const bool ma = ta & tag::MULTI, mb = tb & tag::MULTI;
  if (!ma && !mb) {
    c = fcell(a) < fcell(b) ? -1 : fcell(a) > fcell(b);
  } else if (ma != mb) {
    c = ma ? 1 : -1;  // a single word is below every multi-word magnitude
  } else {
    const uint16_t wa = fcell(a), wb = fcell(b);
    c = wa < wb ? -1 : wa > wb;
    const uint16_t oa = pname_offset(a), ob = pname_offset(b);
    for (uint16_t i = wa; c == 0 && i-- > 0;) {
      uint16_t x = load16(g_seg.digits + uint16_t(oa - 2 * i));
      uint16_t y = load16(g_seg.digits + uint16_t(ob - 2 * i));
      c = x < y ? -1 : x > y;
    }
  }
  return na ? -c : c;
}

std::string integer_object_text(Ptr integer, unsigned radix) {
  Wide w;
  load_wide(integer, w);
  std::vector<uint32_t> l32(2 * w.size());
  for (size_t j = 0; j < w.size(); ++j) {
    l32[2 * j] = uint32_t(w.limbs()[j]);
    l32[2 * j + 1] = uint32_t(w.limbs()[j] >> 32);
  }
  std::string digits = limbs32_text(l32.data(), l32.size(), radix);
  if (digits[0] > '9') digits.insert(digits.begin(), '0');
  return w.neg ? "-" + digits : digits;
}

}  // namespace seglisp::numbers
