// Marking: bit 0 of an object's CAR word. The pending CDRs wait on an explicit stack in
// host memory, so marking needs no C++ recursion and handles any CAR nesting the pointer
// space can hold.
#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp::gc {

namespace {

// Each cons pushes its CDR at most once (when it is marked), so the pending stack never
// holds more entries than there are conses.
struct PendingStack {
  uint16_t words[0x8000];
  uint32_t count = 0;
};

PendingStack g_pending;

struct Bounds {
  uint16_t first_collectable, atom_end, number_bottom, cons_boundary, cons_top;
};

Bounds bounds() {
  return {sysvar(sv::FIRST_COLLECTABLE), atom_end(), number_bottom(), cons_boundary(),
          sysvar(sv::CONS_TOP)};
}

// A collectable object: an atom at or above the first collectable one, a number or a
// cons in use. Words in the pointer gap or above the cons top name nothing.
inline bool markable(const Bounds& b, uint16_t p) {
  if (p & 1) return false;
  if (p < b.first_collectable) return false;
  if (p < b.atom_end) return true;
  return p >= b.number_bottom && p < b.cons_top;
}

inline void set_mark(uint16_t p) { set_car(p, uint16_t(car(p) | 1)); }
inline bool marked(uint16_t p) { return car(p) & 1; }

// Marks p, which is markable and not yet marked, and everything reachable from it.
[[gnu::noinline]] void mark_from(const Bounds& b, uint16_t p) {
  PendingStack& stack = g_pending;
  for (;;) {
    set_mark(p);
    if (p >= b.cons_boundary) {
      uint16_t d = cdr(p);
      if (markable(b, d) && !marked(d)) stack.words[stack.count++] = d;
      p = uint16_t(car(p) & ~1u);
      if (markable(b, p) && !marked(p)) continue;
    } else if (p >= b.atom_end && (cdr(p) & tag::RATIO)) {
      // Numerator and denominator are integers: their mark bit is all they need.
      uint16_t n = fcell(p), d = pname_offset(p);
      if (markable(b, n)) set_mark(n);
      if (markable(b, d)) set_mark(d);
    }
    // A pending CDR may have been marked since it was pushed.
    do {
      if (stack.count == 0) return;
      p = stack.words[--stack.count];
    } while (marked(p));
  }
}

inline void mark(const Bounds& b, uint16_t p) {
  if (markable(b, p) && !marked(p)) mark_from(b, p);
}

}  // namespace

void mark_roots() {
  const Bounds b = bounds();
  // The integers 0 and 1 head small-integer buckets 0 and 1.
  mark(b, load16(g_seg.code + 0));
  mark(b, load16(g_seg.code + 2));
  for (uint32_t a = 0x100; a < b.atom_end; a += 2) {
    uint16_t v = uint16_t(car(uint16_t(a)) & ~1u);
    if (v != a) mark(b, v);
    mark(b, cdr(uint16_t(a)));
  }
  // The hash table keeps its chain conses but not the atoms in them.
  // Most bucket words are 0 or an atom: runs of eight with no cons in them are passed over.
  const uint8_t* table = hash_table_words();
  const uint16_t conses = uint16_t(b.cons_top - b.cons_boundary);
  for (uint16_t k = 0; k < 2048; k += 8) {
    if (!any_of_8_in(table + 2 * k, b.cons_boundary, conses)) continue;
    for (uint16_t j = k; j < k + 8; ++j)
      for (uint16_t w = load16(table + 2 * j); w >= b.cons_boundary && w < b.cons_top && !(w & 1);
           w = cdr(w))
        set_mark(w);
  }
  for_each_arg_stack_word([&](uint8_t* w) { mark(b, load16(w)); });
  // Symbols named by the reader's macro function table.
  for (uint16_t off = 0; off < 0x100; off += 2) {
    uint16_t f = load16(g_seg.fcell + off), n = load16(g_seg.pname + off);
    if (f < b.atom_end) mark(b, f);
    if (n < b.atom_end) mark(b, n);
  }
  unsigned n = code_space_count();
  set_code_space_top(n - 1, sysvar(sv::CODE_TOP));
  uint16_t start = sysvar(sv::CODE_START);
  for (unsigned i = n; i-- > 0;) {
    const uint8_t* base = code_space_base(i);
    uint32_t top = code_space_top(i);
    if (const CodePointers* words = code_pointers(i, base, start, uint16_t(top))) {
      for (uint16_t t : words->targets) mark(b, t);
      continue;
    }
    for_each_code_word(base, start, top, [&](uint32_t, uint16_t w, bool datum) {
      if (datum) {
        mark(b, w);
      } else if (w < b.cons_boundary) {
        mark(b, uint16_t(w & ~1u));
      }
    });
  }
}

}  // namespace seglisp::gc
