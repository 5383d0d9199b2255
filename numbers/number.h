// The numbers subsystem's interface to the reader, the printer and the special forms.
#pragma once
#include <cstdint>
#include <string>

#include "memory/core/number_tags.h"
#include "memory/core/primitive.h"
#include "memory/memory.h"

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

namespace seglisp::numbers {
// Integer primitives that the evaluator may answer without their frame.
enum class Quick : uint8_t { Plus, Minus, Times, Rem, Truncate, Add1, Sub1 };
// The primitive's answer to x (and y) when the operands are integers of at most four digit
// words and the result's object is found or made without an allocation that could
// collect (the same object, and the same requests, as the primitive's); 0 when the
// primitive must be called on its frame.
Ptr quick_answer(Quick op, Ptr x, Ptr y);
// The primitive itself.
Ptr quick_primitive(Quick op, Args a);
}  // namespace seglisp::numbers
