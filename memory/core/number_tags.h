// Number objects: a pointer in the number range whose CDR word is the tag and whose
// function-cell and print-name words hold the content. The integer constructors are the
// numbers subsystem's (numbers/); the memory calls them for its primitives.
#pragma once
#include <cstdint>
#include <optional>

#include "memory/object_model.h"

namespace seglisp {

namespace tag {
constexpr uint16_t BASE = 0x100, NEGATIVE = 2, MULTI = 4, RATIO = 8;
}
inline uint16_t number_tag(Ptr n) { return cdr(n); }
inline bool is_small_int(Ptr p) { return is_number(p) && (number_tag(p) & ~tag::NEGATIVE) == tag::BASE; }
inline bool is_integer(Ptr p) { return is_number(p) && !(number_tag(p) & tag::RATIO); }
inline bool is_negative_number(Ptr n) { return number_tag(n) & tag::NEGATIVE; }
// A small non-negative integer (0..65535, the tag 0x100 alone), with its value.
inline bool small_nonnegative(Ptr p, uint16_t* v) {
  if (!is_number(p) || number_tag(p) != tag::BASE) return false;
  *v = fcell(p);
  return true;
}

// The integers 0 and 1 (the first members of small-integer buckets 0 and 1).
Ptr zero();
Ptr one();

// An integer object for v. Allocates.
Ptr make_int(int64_t v);
// The value of a single-word integer (or of any integer that fits), else nothing.
std::optional<int64_t> int_value(Ptr p);

}  // namespace seglisp
