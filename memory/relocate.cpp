// Relocation after compaction: one linear pass over each area, each stored pointer mapped
// by comparisons only, through the forwarding words left by the compaction. Afterwards
// the atom end, the print-name offsets and the CAR words of numbers are put right.
#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp::gc {

namespace {

// The objects that moved lie in three ranges, in this order: atoms [first freed slot,
// old atom end) forwarded by their print-name words, numbers [old number bottom, top of
// the moved ones) and conses [new cons top, old cons top), both forwarded by their CAR
// words. Every other word stays: a non-pointer, or an object that kept its place (a
// number above the moved ones has its CAR word naming itself, so it maps to itself).
struct Mapper {
  explicit Mapper(const Relocation& r)
      : atoms_lo(r.first_freed), atoms_end(r.old_atom_end), numbers_lo(r.old_number_bottom),
        numbers_end(r.numbers_moved_top), conses_lo(r.new_cons_top), conses_end(r.old_cons_top) {
    // The smallest range holding all three, for a one-comparison test of most words.
    const bool a = atoms_lo < atoms_end, n = numbers_lo < numbers_end, c = conses_lo < conses_end;
    hull_lo = a ? atoms_lo : n ? numbers_lo : c ? conses_lo : 0;
    const uint16_t hull_end = c ? conses_end : n ? numbers_end : a ? atoms_end : 0;
    hull_span = uint16_t(hull_end - hull_lo);
    if (!collector_shortcuts()) {
      // Every word through the full tests, every number through its CAR word.
      numbers_end = r.cons_boundary;
      hull_lo = 0;
      hull_span = 0xFFFF;
    }
  }
  // Whether the word may name a moved object.
  bool may_move(uint16_t p) const { return uint16_t(p - hull_lo) < hull_span; }
  // Maps an even stored word; anything that names no object is left as it is.
  [[gnu::always_inline]] uint16_t operator()(uint16_t p) const {
    if (!may_move(p) || (p & 1)) return p;
    if (p >= conses_lo) return p < conses_end ? car(p) : p;
    if (p >= numbers_end) return p;  // a number or cons that kept its place
    if (p >= numbers_lo) return car(p);
    return p >= atoms_lo && p < atoms_end ? pname_offset(p) : p;
  }
  // Condensed code keeps a flag in bit 0 of atom and number words.
  uint16_t flagged(uint16_t w) const { return uint16_t((*this)(uint16_t(w & ~1u)) | (w & 1)); }

  uint16_t atoms_lo, atoms_end, numbers_lo, numbers_end, conses_lo, conses_end;
  uint16_t hull_lo = 0, hull_span = 0;
};

// Relocates a run of n words; most name nothing that moved and cost one comparison.
// Runs of eight words in which none may have moved are passed over whole.
[[gnu::always_inline]] inline void relocate_run(uint8_t* words, uint32_t n, const Mapper& map) {
  uint8_t* at = words;
  uint8_t* const end = words + 2 * n;
  const auto run_of_8 = [&map](uint8_t* from) {
    for (uint8_t* w = from; w < from + 16; w += 2) {
      const uint16_t v = load16(w);
      if (map.may_move(v)) store16(w, map(v));
    }
  };
  // Sixteen words a test while none may have moved.
  for (; at + 32 <= end; at += 32) {
    if (!any_of_16_in(at, map.hull_lo, map.hull_span)) continue;
    if (any_of_8_in(at, map.hull_lo, map.hull_span)) run_of_8(at);
    if (any_of_8_in(at + 16, map.hull_lo, map.hull_span)) run_of_8(at + 16);
  }
  for (; at + 16 <= end; at += 16)
    if (any_of_8_in(at, map.hull_lo, map.hull_span)) run_of_8(at);
  for (; at < end; at += 2) {
    const uint16_t v = load16(at);
    if (map.may_move(v)) store16(at, map(v));
  }
}

}  // namespace

void relocate_pointers(const Relocation& r) {
  const Mapper map{r};
  const uint16_t new_end = sysvar(sv::SWEEP_ATOM_END);
  const uint16_t bottom = number_bottom();
  const uint16_t cb = r.cons_boundary;
  relocate_run(g_seg.car + cb, (r.new_cons_top - cb) / 2u, map);
  relocate_run(g_seg.cdr + cb, (r.new_cons_top - cb) / 2u, map);
  relocate_run(g_seg.car + 0x100, (new_end - 0x100u) / 2u, map);
  relocate_run(g_seg.cdr + 0x100, (new_end - 0x100u) / 2u, map);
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
  relocate_run(hash_table_words(), 2048, map);
  // The macro function table may name symbols (which move only when atoms were freed).
  for (uint16_t off = 0; r.first_freed < r.old_atom_end && off < 0x100; off += 2) {
    uint16_t f = load16(g_seg.fcell + off), n = load16(g_seg.pname + off);
    if (f >= r.first_freed && f < r.old_atom_end && !(f & 1)) store16(g_seg.fcell + off, map(f));
    if (n >= r.first_freed && n < r.old_atom_end && !(n & 1)) store16(g_seg.pname + off, map(n));
  }
  relocate_run(g_seg.code, 512, map);
  const unsigned spaces = code_space_count();
  const unsigned current = current_code_space();
  const uint16_t start = sysvar(sv::CODE_START);
  // The code names only objects of the quiet record, when its marks served.
  const bool targets_stay = quiet_objects_stay(r);
  for (unsigned i = spaces; i-- > 0;) {
    uint8_t* base = code_space_base(i);
    if (i != current) std::memcpy(base, g_seg.code, 0x400);
    uint32_t top = code_space_top(i);
    if (CodePointers* words = checked_code_pointers(i)) {
      // Nothing to do unless an object the code names has moved. Otherwise the copy
      // follows each word that changes, so that the next collection finds the code in
      // step with it.
      bool moved = false;
      for (size_t k = 0; !targets_stay && !moved && k < words->targets.size(); ++k)
        moved = map(words->targets[k]) != words->targets[k];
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
