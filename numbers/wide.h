// Integer values in 64-bit host limbs, read straight from the digit words of integer
// objects and written straight back to the number space. The primitives compute sums,
// differences, products, comparisons and texts of integers this way: the digit words are
// the only representation in memory, the limbs only a working copy of one operation.
// Nothing here allocates Lisp objects except `store_wide`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/object_model.h"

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
bool magnitude64(Ptr number, uint64_t& out);
// The integer object of a 64-bit magnitude and a sign. Allocates.
Ptr store_magnitude(uint64_t m, bool neg);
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
