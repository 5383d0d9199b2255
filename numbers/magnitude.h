// Magnitude kernels: unsigned integers as arrays of 16-bit digit words, least significant
// first, with no zero word on top (zero is the empty array). These are the only routines
// that touch digit words; signs, kinds and objects are handled above them. Nothing here
// allocates Lisp objects, so none of it can collect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace seglisp::numbers {

using Mag = std::vector<uint16_t>;

// Drops zero words from the top.
void strip(Mag& m);
Mag mag_from_u64(uint64_t v);
// The value when it fits in 64 bits.
bool mag_to_u64(const Mag& m, uint64_t& out);

// Compare: by word count first, then word by word from the most significant.
int mag_compare(const Mag& a, const Mag& b);

Mag mag_add(const Mag& a, const Mag& b);
void mag_add_word(Mag& a, uint16_t w);
// a - b with a >= b.
Mag mag_sub(const Mag& a, const Mag& b);
void mag_sub_word(Mag& a, uint16_t w);  // w not above a
Mag mag_mul(const Mag& a, const Mag& b);
void mag_mul_word(Mag& a, uint16_t w);
// Divides a in place by w != 0 from the most significant word down; returns the remainder.
uint16_t mag_div_word(Mag& a, uint16_t w);
uint16_t mag_rem_word(const Mag& a, uint16_t w);
// Truncated quotient and remainder; b non-zero. Multi-word divisors use long division with
// normalisation and the two-word quotient estimate.
void mag_divmod(const Mag& a, const Mag& b, Mag& q, Mag& r);

// Shifts by whole bits.
Mag mag_shift_left(const Mag& a, unsigned bits);
Mag mag_shift_right(const Mag& a, unsigned bits);
// Number of trailing zero bits of a non-zero magnitude.
unsigned mag_trailing_zeros(const Mag& a);
// Significant bits (0 for zero).
uint32_t mag_bit_length(const Mag& a);

// Greatest common divisor by Stein's binary algorithm.
uint16_t gcd_word(uint16_t a, uint16_t b);
Mag mag_gcd(const Mag& a, const Mag& b);

// Digits in radix 2..36, most significant first; digits above 9 are A..Z.
std::string mag_text(const Mag& a, unsigned radix);

// Digits of the magnitude of 32-bit limbs (least significant first) in radix 2..36, most
// significant first, digits above 9 as A..Z; "0" for zero. The limbs are consumed.
std::string limbs32_text(uint32_t* limbs, size_t n, unsigned radix);

}  // namespace seglisp::numbers
