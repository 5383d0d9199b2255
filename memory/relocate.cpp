// Relocation after compaction: one linear pass over each area, each stored pointer mapped
// by comparisons only, through the forwarding words left by the compaction. Afterwards
// the atom end, the print-name offsets and the CAR words of numbers are put right.
#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp::gc {

namespace {

struct Mapper {
  const Relocation& r;
  // Maps an even stored word; anything that names no object is left as it is.
  uint16_t operator()(uint16_t p) const {
    if (p & 1) return p;
    if (p >= r.new_cons_top) return p < r.old_cons_top ? car(p) : p;
    if (p >= r.cons_boundary) return p;
    if (p < r.first_freed) return p;
    if (p < r.old_atom_end) return pname_offset(p);
    if (p >= r.old_number_bottom) return car(p);
    return p;
  }
  // Condensed code keeps a flag in bit 0 of atom and number words.
  uint16_t flagged(uint16_t w) const { return uint16_t((*this)(uint16_t(w & ~1u)) | (w & 1)); }
};

}  // namespace

void relocate_pointers(const Relocation& r) {
  const Mapper map{r};
  const uint16_t new_end = sysvar(sv::SWEEP_ATOM_END);
  const uint16_t bottom = number_bottom();
  const uint16_t cb = r.cons_boundary;
  for (uint32_t c = cb; c < r.new_cons_top; c += 2) {
    set_car(uint16_t(c), map(car(uint16_t(c))));
    set_cdr(uint16_t(c), map(cdr(uint16_t(c))));
  }
  for (uint32_t a = 0x100; a < new_end; a += 2) {
    set_car(uint16_t(a), map(car(uint16_t(a))));
    set_cdr(uint16_t(a), map(cdr(uint16_t(a))));
  }
  for (uint32_t n = bottom; n < cb; n += 2) {
    uint16_t t = cdr(uint16_t(n));
    if ((t & 0xC) == 0) {
      uint16_t link = pname_offset(uint16_t(n));
      if (link != 1) set_pname_offset(uint16_t(n), uint16_t(map(uint16_t(link - 1)) + 1));
    } else if (t & tag::RATIO) {
      set_fcell(uint16_t(n), map(fcell(uint16_t(n))));
      set_pname_offset(uint16_t(n), map(pname_offset(uint16_t(n))));
    }
  }
  for_each_arg_stack_word([&](uint8_t* w) { store16(w, map(load16(w))); });
  uint8_t* table = hash_table_words();
  for (uint16_t k = 0; k < 2048; ++k) {
    uint16_t w = load16(table + 2 * k);
    if (w) store16(table + 2 * k, map(w));
  }
  // The macro function table may name symbols.
  for (uint16_t off = 0; off < 0x100; off += 2) {
    uint16_t f = load16(g_seg.fcell + off), n = load16(g_seg.pname + off);
    if (f >= r.first_freed && f < r.old_atom_end && !(f & 1)) store16(g_seg.fcell + off, map(f));
    if (n >= r.first_freed && n < r.old_atom_end && !(n & 1)) store16(g_seg.pname + off, map(n));
  }
  for (uint16_t b = 0; b < 512; ++b) {
    uint16_t w = load16(g_seg.code + 2 * b);
    if (w) store16(g_seg.code + 2 * b, map(w));
  }
  const unsigned spaces = code_space_count();
  const unsigned current = current_code_space();
  const uint16_t start = sysvar(sv::CODE_START);
  for (unsigned i = spaces; i-- > 0;) {
    uint8_t* base = code_space_base(i);
    if (i != current) std::memcpy(base, g_seg.code, 0x400);
    uint32_t top = code_space_top(i);
    if (CodePointers* words = checked_code_pointers(i)) {
      // Nothing to do unless an object the code names has moved. Otherwise the copy
      // follows each word that changes, so that the next collection finds the code in
      // step with it.
      bool moved = false;
      for (uint16_t t : words->targets)
        if (map(t) != t) {
          moved = true;
          break;
        }
      if (!moved) continue;
      words->targets_fresh = false;
      for (uint16_t e : words->words) {
        const uint16_t off = uint16_t(e & ~1u);
        const uint16_t w = load16(base + off);
        const uint16_t m = (e & 1) ? map(w) : w >= r.first_freed ? map.flagged(w) : w;
        if (m != w) {
          store16(base + off, m);
          words->copy[(off - words->start) / 2u] = m;
        }
      }
      continue;
    }
    for_each_code_word(base, start, top, [&](uint32_t off, uint16_t w, bool datum) {
      if (datum)
        store16(base + off, map(w));
      else if (w < cb && w >= r.first_freed)
        store16(base + off, map.flagged(w));
    });
  }
}

void finish_atoms_and_numbers(const Relocation& r) {
  const uint16_t new_end = sysvar(sv::SWEEP_ATOM_END);
  set_sysvar(sv::ATOM_END, new_end);
  if (r.first_freed < new_end) {
    uint32_t off = pname_offset(r.first_freed);
    for (uint32_t a = r.first_freed; a < new_end; a += 2) {
      set_pname_offset(uint16_t(a), uint16_t(off));
      off += uint32_t(load16(g_seg.names + off)) + 2;
    }
  }
  set_sysvar(sv::CONS_TOP, r.new_cons_top);
  for (uint32_t n = number_bottom(); n < r.cons_boundary; n += 2) set_car(uint16_t(n), uint16_t(n));
}

}  // namespace seglisp::gc
