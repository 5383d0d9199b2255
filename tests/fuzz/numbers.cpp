// The numeric primitives on operands taken from the bytes. Operands of up to 64 bits are
// checked against a reference in 128-bit arithmetic; multi-word operands built from them
// are checked by identities that hold for all integers and ratios.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

namespace {

using i128 = __int128;

// Digits are taken from the low end and put in front, so 120 grows as "0", "20", "120". The
// magnitude is unsigned because the most negative i128 has no positive counterpart, and zero
// leaves early because the loop would give an empty string.
std::string dec(i128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned __int128 m = neg ? -(unsigned __int128)v : (unsigned __int128)v;
  std::string s;
  while (m) { s.insert(s.begin(), char('0' + int(m % 10))); m /= 10; }
  return neg ? "-" + s : s;
}

// Euclid on magnitudes: gcd(-12, 18) goes 12,18 to 18,12 to 12,6 to 6,0 and gives 6. It is 0 only
// when both operands are 0, so callers may divide by it once b is known not to be 0.
i128 gcd(i128 a, i128 b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b) { i128 t = a % b; a = b; b = t; }
  return a;
}

// Quotients by the four rounding rules; b is not 0.
i128 q_trunc(i128 a, i128 b) { return a / b; }
// Division truncates toward zero, so an inexact quotient with unlike signs is one too high: -7/2
// gives -3 and is lowered to -4.
i128 q_floor(i128 a, i128 b) { i128 q = a / b; return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q; }
i128 q_ceil(i128 a, i128 b) { i128 q = a / b; return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q; }
// Ties go to the even quotient: 7/2 becomes 4, 5/2 stays 2. The direction comes from the operands'
// signs because q may be 0, as for -3/4, which must become -1.
i128 q_round(i128 a, i128 b) {
  i128 q = a / b, r = a % b;
  i128 r2 = 2 * (r < 0 ? -r : r), bb = b < 0 ? -b : b;
  if (r2 > bb || (r2 == bb && (q & 1))) q += ((a < 0) != (b < 0)) ? -1 : 1;
  return q;
}

// Past the end it yields zeros, so a round begun on the last bytes still gets defined operands.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  uint8_t byte() { return p < end ? *p++ : 0; }
  // 1 to 8 bytes, sign-extended: small and large operands alike.
  int64_t operand() {
    // Bytes 01 FF 38 read as n = 2 and v = 0xFF38; shifting up by 48 and back down copies the sign
    // bit, giving -200.
    unsigned n = 1 + byte() % 8;
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | byte();
    unsigned shift = 64 - 8 * n;
    return shift == 0 ? int64_t(v) : int64_t(v << shift) >> shift;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  Reader in{data, data + size};
  Session s;
  s.keys = kCatchingBreak;
  // The identities with / need exact quotients, since a rounded one times Y need not give X back.
  s.keys += "(SETQ *EXACT-MODE* T)\n";
  // Both helpers stay silent on success. The marker is joined from two parts so that the
  // definitions themselves never contain the word searched for in the output.
  s.keys +=
      "(PUTD 'CHK '(LAMBDA (FORM WANT) ((EQUAL (TRY (EVAL FORM)) WANT))"
      " (PRINC (PACK* 'WRONG- 'RESULT)) (PRIN1 FORM) (PRINC '| |) (PRIN1 WANT) (TERPRI)))\n"
      "(PUTD 'HOLDS '(LAMBDA (FORM) ((EQ (TRY (EVAL FORM)) T))"
      " (PRINC (PACK* 'WRONG- 'RESULT)) (PRIN1 FORM) (TERPRI)))\n";
  for (int k = 0; k < 6 && in.p < in.end; ++k) {
    i128 a = in.operand(), b = in.operand();
    std::string A = dec(a), B = dec(b);
    auto chk = [&](const std::string& form, const std::string& want) {
      s.keys += "(CHK '" + form + " '" + want + ")\n";
    };
    chk("(+ " + A + " " + B + ")", dec(a + b));
    chk("(- " + A + " " + B + ")", dec(a - b));
    chk("(* " + A + " " + B + ")", dec(a * b));
    chk("(MIN " + A + " " + B + ")", dec(a < b ? a : b));
    chk("(< " + A + " " + B + ")", a < b ? "T" : "NIL");
    chk("(= " + A + " " + B + ")", a == b ? "T" : "NIL");
    chk("(ABS " + A + ")", dec(a < 0 ? -a : a));
    chk("(GCD " + A + " " + B + ")", dec(gcd(a, b)));
    chk("(LOGAND " + A + " " + B + ")", dec(a & b));
    chk("(LOGIOR " + A + " " + B + ")", dec(a | b));
    chk("(LOGXOR " + A + " " + B + ")", dec(a ^ b));
    // The count runs from -70 to 59, so a left shift stays within 2^122. Right shifts work on the
    // magnitude and thus truncate toward zero: -5 by -1 is -2, not -3.
    int c = int(in.byte() % 130) - 70;
    i128 shifted = c >= 0 ? a * (i128(1) << c) : (a < 0 ? -((-a) >> -c) : a >> -c);
    chk("(SHIFT " + A + " " + std::to_string(c) + ")", dec(shifted));
    if (b != 0) {
      chk("(TRUNCATE " + A + " " + B + ")", dec(q_trunc(a, b)));
      chk("(FLOOR " + A + " " + B + ")", dec(q_floor(a, b)));
      chk("(CEILING " + A + " " + B + ")", dec(q_ceil(a, b)));
      chk("(ROUND " + A + " " + B + ")", dec(q_round(a, b)));
      // MOD goes with the floor quotient and REM with the truncated one: for -7 and 2 they are 1
      // and -1.
      chk("(MOD " + A + " " + B + ")", dec(a - q_floor(a, b) * b));
      chk("(REM " + A + " " + B + ")", dec(a - q_trunc(a, b) * b));
      chk("(DIVIDE " + A + " " + B + ")", "(" + dec(q_trunc(a, b)) + " . " + dec(a - q_trunc(a, b) * b) + ")");
      chk("(LCM " + A + " " + B + ")", a == 0 ? "0" : dec((a < 0 ? -a : a) / gcd(a, b) * (b < 0 ? -b : b)));
      i128 g = gcd(a, b), n = a / g, d = b / g;
      // The sign belongs to the numerator: 6/-4 reduces to 3/-2 and is then turned into -3/2.
      if (d < 0) { n = -n; d = -d; }
      chk("(NUMERATOR (/ " + A + " " + B + "))", dec(n));
      chk("(DENOMINATOR (/ " + A + " " + B + "))", dec(d));
    }
    // Multi-word operands from these: identities.
    std::string X = "(+ (SHIFT " + A + " " + std::to_string(16 * (1 + in.byte() % 12)) + ") " + B + ")";
    // Y can be 0, for example when A and B are both 1, hence the ZEROP alternatives in the
    // identities that divide by it.
    std::string Y = "(- (* " + B + " " + B + " " + B + ") " + A + ")";
    s.keys += "(SETQ X " + X + " Y " + Y + ")\n";
    s.keys += "(HOLDS '(= (* (+ X Y) (- X Y)) (- (* X X) (* Y Y))))\n";
    s.keys += "(HOLDS '(OR (ZEROP Y) (= X (+ (* (TRUNCATE X Y) Y) (REM X Y)))))\n";
    s.keys += "(HOLDS '(OR (ZEROP Y) (= X (+ (* (FLOOR X Y) Y) (MOD X Y)))))\n";
    s.keys += "(HOLDS '(OR (ZEROP Y) (= X (* (/ X Y) Y))))\n";
    s.keys += "(HOLDS '(OR (ZEROP Y) (ZEROP X) (= (+ (/ X Y) (/ Y X)) (/ (+ (* X X) (* Y Y)) (* X Y)))))\n";
    s.keys += "(HOLDS '(= (GCD X Y) (GCD Y (- X Y))))\n";
    s.keys += "(HOLDS '(= (LOGXOR X Y) (- (LOGIOR X Y) (LOGAND X Y))))\n";
  }
  Outcome out = run_session(s);
  if (out.output.find("WRONG-RESULT") != std::string::npos) {
    std::fprintf(stderr, "%s\n", out.output.c_str());
    std::abort();
  }
  return 0;
}
