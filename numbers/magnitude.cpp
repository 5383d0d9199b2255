// Magnitude kernels on 16-bit digit words (see magnitude.h). Every loop runs over
// contiguous words; carries and borrows are carried in 32-bit temporaries.
#include "numbers/magnitude.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>

namespace seglisp::numbers {

namespace {

// One pass of division by d from the most significant limb down; returns the remainder.
// With d a compile-time constant the division becomes a multiplication.
template <class D>
uint32_t divide_pass(uint32_t* l, size_t n, D d) {
  uint64_t rem = 0;
  for (size_t i = n; i-- > 0;) {
    uint64_t cur = (rem << 32) | l[i];
    uint64_t q = cur / d;
    rem = cur - q * d;
    l[i] = uint32_t(q);
  }
  return uint32_t(rem);
}

// Repeated division by the largest power of the radix below 2^32 gives that many digits
// per pass over the limbs.
template <class R>
std::string text_in(uint32_t* l, size_t n, R radix) {
  uint64_t chunk = radix;
  unsigned per = 1;
  while (chunk * radix <= 0xFFFFFFFFull) { chunk *= radix; ++per; }
  std::string rev;
  rev.reserve(n * 32 / (std::bit_width(unsigned(radix)) - 1) + per);
  while (n > 0) {
    uint32_t rem = radix == 10 ? divide_pass(l, n, std::integral_constant<uint64_t, 1000000000>())
                               : divide_pass(l, n, uint32_t(chunk));
    while (n > 0 && l[n - 1] == 0) --n;
    for (unsigned k = 0; k < per && (n > 0 || rem != 0); ++k) {
      unsigned dgt = rem % radix;
      rem /= radix;
      rev.push_back(char(dgt < 10 ? '0' + dgt : 'A' + dgt - 10));
    }
  }
  std::reverse(rev.begin(), rev.end());
  return rev;
}

}  // namespace

void strip(Mag& m) {
  while (!m.empty() && m.back() == 0) m.pop_back();
}

Mag mag_from_u64(uint64_t v) {
  Mag m;
  while (v) { m.push_back(uint16_t(v)); v >>= 16; }
  return m;
}

bool mag_to_u64(const Mag& m, uint64_t& out) {
  if (m.size() > 4) return false;
  out = 0;
  for (size_t i = m.size(); i-- > 0;) out = (out << 16) | m[i];
  return true;
}

int mag_compare(const Mag& a, const Mag& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Mag mag_add(const Mag& a, const Mag& b) {
  const Mag& lo = a.size() >= b.size() ? b : a;  // the shorter is added into the longer
  Mag r = a.size() >= b.size() ? a : b;
  uint32_t carry = 0;
  size_t i = 0;
  for (; i < lo.size(); ++i) {
    uint32_t s = uint32_t(r[i]) + lo[i] + carry;
    r[i] = uint16_t(s);
    carry = s >> 16;
  }
  for (; carry && i < r.size(); ++i) {
    uint32_t s = uint32_t(r[i]) + carry;
    r[i] = uint16_t(s);
    carry = s >> 16;
  }
  if (carry) r.push_back(1);
  return r;
}

void mag_add_word(Mag& a, uint16_t w) {
  uint32_t carry = w;
  for (size_t i = 0; carry && i < a.size(); ++i) {
    uint32_t s = uint32_t(a[i]) + carry;
    a[i] = uint16_t(s);
    carry = s >> 16;
  }
  if (carry) a.push_back(uint16_t(carry));
}

Mag mag_sub(const Mag& a, const Mag& b) {
  Mag r = a;
  int32_t borrow = 0;
  size_t i = 0;
  for (; i < b.size(); ++i) {
    int32_t d = int32_t(r[i]) - b[i] - borrow;
    borrow = d < 0;
    r[i] = uint16_t(d);
  }
  for (; borrow && i < r.size(); ++i) {
    int32_t d = int32_t(r[i]) - borrow;
    borrow = d < 0;
    r[i] = uint16_t(d);
  }
  strip(r);
  return r;
}

void mag_sub_word(Mag& a, uint16_t w) {
  int32_t borrow = w;
  for (size_t i = 0; borrow && i < a.size(); ++i) {
    int32_t d = int32_t(a[i]) - borrow;
    borrow = d < 0;
    a[i] = uint16_t(d);
  }
  strip(a);
}

void mag_mul_word(Mag& a, uint16_t w) {
  if (w == 0) { a.clear(); return; }
  uint32_t carry = 0;
  for (auto& d : a) {
    uint32_t p = uint32_t(d) * w + carry;
    d = uint16_t(p);
    carry = p >> 16;
  }
  if (carry) a.push_back(uint16_t(carry));
}

// Schoolbook product: each digit of the shorter operand times the longer one is added
// into the partial result one word further up.
Mag mag_mul(const Mag& a, const Mag& b) {
  if (a.empty() || b.empty()) return {};
  const Mag& lng = a.size() >= b.size() ? a : b;
  const Mag& sht = a.size() >= b.size() ? b : a;
  Mag r(lng.size() + sht.size(), 0);
  for (size_t j = 0; j < sht.size(); ++j) {
    uint32_t w = sht[j];
    if (w == 0) continue;
    uint32_t carry = 0;
    for (size_t i = 0; i < lng.size(); ++i) {
      uint32_t p = uint32_t(lng[i]) * w + r[i + j] + carry;  // fits: (2^16-1)^2 + 2(2^16-1)
      r[i + j] = uint16_t(p);
      carry = p >> 16;
    }
    r[j + lng.size()] = uint16_t(carry);
  }
  strip(r);
  return r;
}

uint16_t mag_div_word(Mag& a, uint16_t w) {
  uint32_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) {
    uint32_t cur = (rem << 16) | a[i];
    a[i] = uint16_t(cur / w);
    rem = cur % w;
  }
  strip(a);
  return uint16_t(rem);
}

uint16_t mag_rem_word(const Mag& a, uint16_t w) {
  uint32_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) rem = ((rem << 16) | a[i]) % w;
  return uint16_t(rem);
}

// Long division. The divisor (n >= 2 words) and the dividend are scaled by
// d = floor(65536 / (v + 1)) so that the divisor's top word is large; each quotient word is
// estimated from the two top words of the remainder window and corrected by adding the
// divisor back while the window's top word is not zero.
static void long_division(const Mag& a, const Mag& b, Mag& q, Mag& r) {
  const size_t n = b.size(), m = a.size() - n;
  const uint16_t d = b.back() == 0xFFFF ? 1 : uint16_t(65536u / (uint32_t(b.back()) + 1));
  Mag u = a;
  mag_mul_word(u, d);
  u.resize(a.size() + 1, 0);  // one more word on top
  Mag v = b;
  mag_mul_word(v, d);         // does not grow
  const uint16_t vtop = v[n - 1];
  q.assign(m + 1, 0);
  for (size_t j = m + 1; j-- > 0;) {
    // The window is u[j .. j+n]; r1, r2 are its two top words.
    uint32_t r1 = u[j + n], r2 = u[j + n - 1];
    uint32_t est = r1 == vtop ? 0xFFFF : ((r1 << 16) | r2) / vtop;
    if (est > 0xFFFF) est = 0xFFFF;
    // Subtract est * v from the window, n + 1 words, wrapping.
    uint32_t carry = 0;
    int32_t borrow = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t p = est * v[i] + carry;
      carry = p >> 16;
      int32_t t = int32_t(u[i + j]) - int32_t(p & 0xFFFF) - borrow;
      borrow = t < 0;
      u[i + j] = uint16_t(t);
    }
    int32_t t = int32_t(u[j + n]) - int32_t(carry) - borrow;
    u[j + n] = uint16_t(t);
    while (u[j + n] != 0) {
      --est;
      uint32_t c = 0;
      for (size_t i = 0; i < n; ++i) {
        uint32_t s = uint32_t(u[i + j]) + v[i] + c;
        u[i + j] = uint16_t(s);
        c = s >> 16;
      }
      u[j + n] = uint16_t(u[j + n] + c);
    }
    q[j] = uint16_t(est);
  }
  strip(q);
  u.resize(n);
  strip(u);
  mag_div_word(u, d);  // undo the scaling
  r = std::move(u);
}

void mag_divmod(const Mag& a, const Mag& b, Mag& q, Mag& r) {
  if (mag_compare(a, b) < 0) { q.clear(); r = a; return; }
  if (b.size() == 1) {
    q = a;
    uint16_t rem = mag_div_word(q, b[0]);
    r.clear();
    if (rem) r.push_back(rem);
    return;
  }
  long_division(a, b, q, r);
}

Mag mag_shift_left(const Mag& a, unsigned bits) {
  if (a.empty()) return {};
  unsigned words = bits / 16, rest = bits % 16;
  Mag r(words, 0);
  r.reserve(words + a.size() + 1);
  if (rest == 0) {
    r.insert(r.end(), a.begin(), a.end());
    return r;
  }
  uint16_t carry = 0;
  for (uint16_t w : a) {
    r.push_back(uint16_t((w << rest) | carry));
    carry = uint16_t(w >> (16 - rest));
  }
  if (carry) r.push_back(carry);
  return r;
}

Mag mag_shift_right(const Mag& a, unsigned bits) {
  size_t words = bits / 16;
  unsigned rest = bits % 16;
  if (words >= a.size()) return {};
  Mag r(a.begin() + std::ptrdiff_t(words), a.end());
  if (rest) {
    for (size_t i = 0; i < r.size(); ++i) {
      uint32_t hi = i + 1 < r.size() ? r[i + 1] : 0;
      r[i] = uint16_t((r[i] >> rest) | (hi << (16 - rest)));
    }
    strip(r);
  }
  return r;
}

unsigned mag_trailing_zeros(const Mag& a) {
  unsigned n = 0;
  for (uint16_t w : a) {
    if (w) return n + unsigned(std::countr_zero(w));
    n += 16;
  }
  return n;
}

uint32_t mag_bit_length(const Mag& a) {
  if (a.empty()) return 0;
  return uint32_t(16 * (a.size() - 1)) + uint32_t(std::bit_width(a.back()));
}

// Stein: remove the common factors of two, make both odd, replace the larger by the
// difference with its factors of two removed until both are equal.
uint16_t gcd_word(uint16_t a, uint16_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  unsigned common = unsigned(std::countr_zero(uint16_t(a | b)));
  a >>= std::countr_zero(a);
  b >>= std::countr_zero(b);
  while (a != b) {
    if (a > b) { a = uint16_t(a - b); a >>= std::countr_zero(a); }
    else { b = uint16_t(b - a); b >>= std::countr_zero(b); }
  }
  return uint16_t(a << common);
}

Mag mag_gcd(const Mag& a, const Mag& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.size() == 1 || b.size() == 1) {
    // The multi-word operand is first reduced by the word.
    const Mag& big = a.size() == 1 ? b : a;
    uint16_t w = a.size() == 1 ? a[0] : b[0];
    uint16_t r = big.size() == 1 ? big[0] : mag_rem_word(big, w);
    if (r == 0) return Mag{w};
    return Mag{gcd_word(w, r)};
  }
  unsigned za = mag_trailing_zeros(a), zb = mag_trailing_zeros(b);
  unsigned common = std::min(za, zb);
  Mag x = mag_shift_right(a, za), y = mag_shift_right(b, zb);
  for (;;) {
    int c = mag_compare(x, y);
    if (c == 0) break;
    if (x.size() == 1 && y.size() == 1) { x = Mag{gcd_word(x[0], y[0])}; break; }
    Mag& big = c > 0 ? x : y;
    const Mag& small = c > 0 ? y : x;
    big = mag_sub(big, small);
    big = mag_shift_right(big, mag_trailing_zeros(big));
  }
  return mag_shift_left(x, common);
}

// Pairs of digit words make the 32-bit limbs of the text conversion.
std::string mag_text(const Mag& a, unsigned radix) {
  std::vector<uint32_t> l((a.size() + 1) / 2, 0);
  for (size_t i = 0; i < a.size(); ++i) l[i / 2] |= uint32_t(a[i]) << (16 * (i % 2));
  return limbs32_text(l.data(), l.size(), radix);
}

std::string limbs32_text(uint32_t* limbs, size_t n, unsigned radix) {
  while (n > 0 && limbs[n - 1] == 0) --n;
  if (n == 0) return "0";
  if (radix == 10) return text_in(limbs, n, std::integral_constant<unsigned, 10>());
  if (radix == 16) return text_in(limbs, n, std::integral_constant<unsigned, 16>());
  return text_in(limbs, n, radix);
}

}  // namespace seglisp::numbers
