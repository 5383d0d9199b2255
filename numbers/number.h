// Number objects: a pointer in the number range whose CDR word is the tag and whose
// function-cell and print-name words hold the content.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "memory/memory.h"

namespace seglisp {

namespace tag {
constexpr uint16_t BASE = 0x100, NEGATIVE = 2, MULTI = 4, RATIO = 8;
}
inline uint16_t number_tag(Ptr n) { return cdr(n); }
inline bool is_small_int(Ptr p) { return is_number(p) && (number_tag(p) & ~tag::NEGATIVE) == tag::BASE; }
inline bool is_integer(Ptr p) { return is_number(p) && !(number_tag(p) & tag::RATIO); }
inline bool is_negative_number(Ptr n) { return number_tag(n) & tag::NEGATIVE; }

// The integers 0 and 1 (the first members of small-integer buckets 0 and 1).
Ptr zero();
Ptr one();

// An integer object for v. Allocates.
Ptr make_int(int64_t v);
// The value of a single-word integer (or of any integer that fits), else nothing.
std::optional<int64_t> int_value(Ptr p);

}  // namespace seglisp

namespace seglisp {
// ---- Hooks used by the reader, the printer and the special forms ----
// The number a token denotes in the given base, or 0 when the token is not a number.
// Allocates.
Ptr parse_number_token(const uint8_t* bytes, size_t len, unsigned base);
// Reads the number at the front of `bytes` (case conversion already applied): returns the
// count of bytes it takes, 0 when they do not begin a number, and stores the number in
// *out. The number may end before the token does (1/X takes "1/" and gives 1; 0ff in base
// 16 with lower-case letters takes "0"); the rest is the next object. `ratios` false is
// READ-ATOM's syntax, without the ratio slash. A zero denominator goes through `/` and its
// trap. A base outside 2..36 means *READ-BASE*. Allocates; may run Lisp code.
size_t read_number_prefix(const uint8_t* bytes, size_t len, unsigned base, bool ratios, Ptr* out);
// Appends the text of a number in the given base to `out` (no allocation of Lisp objects).
// A base outside 2..36 means *PRINT-BASE*; ratios follow *PRINT-POINT*.
void number_text(Ptr n, unsigned base, std::string& out);
// The order of two numbers, -1, 0 or 1 (ratios by cross multiplication), for ORDERP and
// the comparisons. No allocation of Lisp objects.
int compare_numbers(Ptr a, Ptr b);
// EQL on two numbers: the same kind and value.
bool numbers_eql(Ptr a, Ptr b);
// The `+` and `-` primitives on two operands, traps included (used by INCQ and DECQ).
// Allocate.
Ptr arith_add(Ptr a, Ptr b);
Ptr arith_sub(Ptr a, Ptr b);
}  // namespace seglisp
