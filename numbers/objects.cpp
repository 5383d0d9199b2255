// Number objects and their values. A multi-word integer's digit word i lies at offset
// p - 2i of the number-space window, p being its print-name word; results are written
// at the number-space pointer and claimed by moving the pointer down past them before the
// object that owns them is made, so a collection during that allocation keeps them.
#include "memory/memory.h"
#include "numbers/numbers_internal.h"
#include "numbers/wide.h"

namespace seglisp {

// The objects 0 and 1 are the first entries of small-integer buckets 0 and 1.
Ptr zero() { return code_word(0); }
Ptr one() { return code_word(2); }

Ptr make_int(int64_t v) {
  if (v > -65536 && v < 65536) return small_int(uint16_t(v < 0 ? -v : v), v < 0);
  return numbers::store_magnitude(v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v), v < 0);
}

std::optional<int64_t> int_value(Ptr p) {
  if (!is_number(p) || !is_integer(p)) return std::nullopt;
  int64_t v;
  if (is_small_int(p)) {
    v = fcell(p);
    return is_negative_number(p) ? -v : v;
  }
  uint64_t m;
  if (!numbers::magnitude64(p, m) || m > uint64_t(INT64_MAX)) return std::nullopt;
  return is_negative_number(p) ? -int64_t(m) : int64_t(m);
}

}  // namespace seglisp

namespace seglisp::numbers {

Int read_int(Ptr p) {
  uint16_t t = number_tag(p);
  bool neg = t & tag::NEGATIVE;
  if (!(t & tag::MULTI)) {
    uint16_t m = fcell(p);
    return m ? Int(neg, Mag{m}) : Int();
  }
  uint16_t n = fcell(p), off = pname_offset(p);
  Mag mag(n);
  for (uint16_t i = 0; i < n; ++i) mag[i] = load16(g_seg.digits + uint16_t(off - 2 * i));
  return Int(neg, std::move(mag));
}

Q read_number(Ptr p) {
  if (!is_ratio(p)) return Q(read_int(p));
  return Q(read_int(ratio_numerator(p)), read_int(ratio_denominator(p)));
}

uint16_t digit_words_at(size_t n) {
  ensure_number_space((n + 8) * 2);
  return sysvar(sv::NUM_SPACE_PTR);
}

Ptr claim_digit_words(uint16_t at, size_t n, bool neg) {
  set_sysvar(sv::NUM_SPACE_PTR, uint16_t(at - 2 * n));
  recompute_string_limits();
  set_sysvar(sv::NUMBER_SIGN_WORK, neg ? tag::BASE | tag::NEGATIVE : tag::BASE);
  uint16_t t = uint16_t(tag::BASE | tag::MULTI | (neg ? tag::NEGATIVE : 0));
  return allocate_number(t, uint16_t(n), at);
}

Ptr make_integer(const Int& v) {
  if (v.mag.size() <= 1) return small_int(v.mag.empty() ? 0 : v.mag[0], v.neg);
  const size_t n = v.mag.size();
  const uint16_t p = digit_words_at(n);  // may collect: the digit words are written after it
  for (size_t i = 0; i < n; ++i) store16(g_seg.digits + uint16_t(p - 2 * i), v.mag[i]);
  return claim_digit_words(p, n, v.neg);
}

Ptr make_ratio_object(const Int& n, const Int& d) {
  Protect keep(make_integer(n));
  Ptr den = make_integer(d);
  uint16_t t = uint16_t(tag::BASE | tag::RATIO | (n.neg ? tag::NEGATIVE : 0));
  return allocate_number(t, keep[0], den);
}

RatioMode current_ratio_mode() {
  RatioMode m;
  m.precision = sysvar(sv::PRECISION);
  m.underflow = sysvar(sv::UNDERFLOW);
  m.exact = value(number_symbols().exact_mode) != NIL;
  return m;
}

Ptr make_number(const Q& v) {
  if (v.is_integer()) return make_integer(v.n);
  Q s = shape_ratio(v.n, v.d, current_ratio_mode());
  if (s.is_integer()) return make_integer(s.n);
  return make_ratio_object(s.n, s.d);
}

}  // namespace seglisp::numbers
