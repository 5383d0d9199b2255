// Rational arithmetic on plain values and the shaping of ratio results (see rational.h).
#include "numbers/rational.h"

#include <cstddef>
#include <utility>

namespace seglisp::numbers {

namespace {

size_t words(const Mag& m) { return m.empty() ? 1 : m.size(); }

// Both values are in lowest terms already; only the sign is normalised here.
Q make_q(Int n, Int d) {
  if (d.neg) { d.neg = false; n = int_negate(std::move(n)); }
  if (n.is_zero()) return Q();
  return Q(std::move(n), std::move(d));
}

}  // namespace

void reduce(Int& a, Int& b) {
  Int g = int_gcd(a, b);
  if (!g.is_one()) {
    a = int_quotient(a, g, Round::Truncate);
    b = int_quotient(b, g, Round::Truncate);
  }
  if (b.neg) {
    a = int_negate(std::move(a));
    b = int_negate(std::move(b));
  }
}

// The approximate mode: the continued fraction of L/S (L the larger of |n| and d) is
// expanded until a convergent no longer fits in P + 1 words; the one before it is the
// result. Each partial quotient is found by binary long division with the recurrence
// folded in, so no multiplication is needed: the divisor and the two newer terms are
// doubled together, then halved back, and wherever the doubled divisor fits it is
// subtracted and the doubled terms are added to the older ones.
static bool best_convergent(const Mag& L, const Mag& S, size_t limit, Mag& h_out, Mag& k_out) {
  Mag r = L, s = S;
  Mag h1{1}, h2{}, k1{}, k2{1};  // h[-1], h[-2], k[-1], k[-2]
  while (!s.empty()) {
    Mag ds = s, th = h1, tk = k1;
    unsigned bits = 0;
    for (;;) {
      Mag next = mag_shift_left(ds, 1);
      if (mag_compare(next, r) > 0) break;
      ds = std::move(next);
      th = mag_shift_left(th, 1);
      tk = mag_shift_left(tk, 1);
      ++bits;
    }
    for (;;) {
      if (mag_compare(ds, r) <= 0) {
        r = mag_sub(r, ds);
        h2 = mag_add(h2, th);
        k2 = mag_add(k2, tk);
      }
      if (bits == 0) break;
      ds = mag_shift_right(ds, 1);
      th = mag_shift_right(th, 1);
      tk = mag_shift_right(tk, 1);
      --bits;
    }
    // h2/k2 is the new convergent.
    if (words(h2) + words(k2) > limit) break;
    std::swap(h1, h2);
    std::swap(k1, k2);
    std::swap(r, s);
  }
  if (k1.empty()) return false;  // no convergent fitted: still 1/0
  h_out = std::move(h1);
  k_out = std::move(k1);
  return true;
}

Q shape_ratio(Int n, Int d, const RatioMode& mode) {
  if (d.is_one() || n.is_zero()) return Q(std::move(n));
  // Underflow: |n| * 65536^U <= d makes zero.
  if (mode.underflow && d.mag.size() >= 2) {
    size_t a = words(n.mag), b = d.mag.size();
    if (b > a && b - a > mode.underflow) return Q();
    if (b > a && b - a == mode.underflow) {
      Mag top(d.mag.end() - std::ptrdiff_t(a), d.mag.end());
      strip(top);
      if (mag_compare(n.mag, top) <= 0) return Q();
    }
  }
  if (mode.exact || mode.precision == 0) return Q(std::move(n), std::move(d));
  const size_t limit = size_t(mode.precision) + 1;
  if (words(n.mag) + words(d.mag) <= limit) return Q(std::move(n), std::move(d));

  const bool num_large = mag_compare(n.mag, d.mag) > 0;
  const Mag& L = num_large ? n.mag : d.mag;
  const Mag& S = num_large ? d.mag : n.mag;
  const bool neg = n.neg;
  auto fallback = [&]() -> Q {
    Mag q, r;
    mag_divmod(L, S, q, r);
    if (num_large) return Q(Int(neg, std::move(q)));
    return make_q(Int(neg, Mag{1}), Int(false, std::move(q)));
  };
  if (words(L) - words(S) > mode.precision) return fallback();
  Mag h, k;
  if (!best_convergent(L, S, limit, h, k)) return fallback();
  if (num_large) return make_q(Int(neg, std::move(h)), Int(false, std::move(k)));
  return make_q(Int(neg, std::move(k)), Int(false, std::move(h)));
}

Q q_add(const Q& x, const Q& y) {
  if (x.is_integer() && y.is_integer()) return Q(int_add(x.n, y.n));
  if (y.is_integer()) return make_q(int_add(x.n, int_mul(y.n, x.d)), x.d);
  if (x.is_integer()) return make_q(int_add(int_mul(x.n, y.d), y.n), y.d);
  Int g1 = int_gcd(x.d, y.d);
  if (g1.is_one())
    return make_q(int_add(int_mul(x.n, y.d), int_mul(y.n, x.d)), int_mul(x.d, y.d));
  Int bg = int_quotient(x.d, g1, Round::Truncate), dg = int_quotient(y.d, g1, Round::Truncate);
  Int t = int_add(int_mul(x.n, dg), int_mul(y.n, bg));
  if (t.is_zero()) return Q();
  Int g2 = int_gcd(t, g1);
  if (!g2.is_one()) {
    t = int_quotient(t, g2, Round::Truncate);
    dg = int_quotient(y.d, g2, Round::Truncate);
    return make_q(std::move(t), int_mul(bg, dg));
  }
  return make_q(std::move(t), int_mul(bg, y.d));
}

Q q_negate(Q x) {
  x.n = int_negate(std::move(x.n));
  return x;
}

Q q_abs(Q x) {
  x.n = int_abs(std::move(x.n));
  return x;
}

Q q_sub(const Q& x, const Q& y) { return q_add(x, q_negate(y)); }

Q q_mul(const Q& x, const Q& y) {
  if (x.is_integer() && y.is_integer()) return Q(int_mul(x.n, y.n));
  if (x.n.is_zero() || y.n.is_zero()) return Q();
  if (x.is_integer() || y.is_integer()) {
    const Q& i = x.is_integer() ? x : y;
    const Q& r = x.is_integer() ? y : x;
    if (i.n.is_one()) return r;
    Int ip = i.n, bp = r.d;
    reduce(ip, bp);
    return make_q(int_mul(ip, r.n), std::move(bp));
  }
  Int a = x.n, d = y.d, c = y.n, b = x.d;
  reduce(a, d);
  reduce(c, b);
  return make_q(int_mul(a, c), int_mul(b, d));
}

Q q_div(const Q& x, const Q& y) {
  if (x.is_integer() && y.is_integer()) {
    if (y.n.is_one()) return x;
    Int i = x.n, j = y.n;
    reduce(i, j);
    return make_q(std::move(i), std::move(j));
  }
  if (x.n.is_zero()) return Q();
  if (x.is_integer()) {  // i / (a/b) = (i' b) / a'
    Int i = x.n, a = y.n;
    reduce(i, a);
    return make_q(int_mul(i, y.d), std::move(a));
  }
  if (y.is_integer()) {  // (a/b) / i = a' / (b i')
    if (y.n.is_one()) return x;
    Int a = x.n, i = y.n;
    reduce(a, i);
    return make_q(std::move(a), int_mul(x.d, i));
  }
  Int a = x.n, c = y.n, b = x.d, d = y.d;
  reduce(a, c);
  reduce(b, d);
  return make_q(int_mul(a, d), int_mul(b, c));
}

int q_compare(const Q& x, const Q& y) {
  if (x.is_integer() && y.is_integer()) return int_compare(x.n, y.n);
  // Denominators are positive, so cross products keep the order.
  Int l = y.is_integer() || x.n.is_zero() ? x.n : int_mul(x.n, y.d);
  Int r = x.is_integer() || y.n.is_zero() ? y.n : int_mul(y.n, x.d);
  return int_compare(l, r);
}

Int q_quotient(const Q& x, const Q& y, Round mode) {
  if (x.is_integer() && y.is_integer()) return int_quotient(x.n, y.n, mode);
  return int_quotient(int_mul(x.n, y.d), int_mul(x.d, y.n), mode);
}

Q q_remainder(const Q& x, const Q& y, Round mode) {
  if (x.is_integer() && y.is_integer())
    return Q(mode == Round::Floor ? int_mod(x.n, y.n) : int_rem(x.n, y.n));
  Int q = q_quotient(x, y, mode);
  return q_sub(x, q_mul(y, Q(std::move(q))));
}

Q q_gcd(const Q& x, const Q& y) {
  if (x.is_integer() && y.is_integer()) return Q(int_gcd(x.n, y.n));
  return make_q(int_gcd(x.n, y.n), int_lcm(x.d, y.d));
}

Q q_lcm(const Q& x, const Q& y) {
  if (x.is_integer() && y.is_integer()) return Q(int_lcm(x.n, y.n));
  return make_q(int_lcm(x.n, y.n), int_gcd(x.d, y.d));
}

}  // namespace seglisp::numbers
