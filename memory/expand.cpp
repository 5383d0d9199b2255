// The expansion: lays a squeezed heap out again with the sizes the sizing gives, moving
// every piece up (descending copies), re-opening the stack gap of every code space by dc
// and the pointer gap by dq, and relocating what those moves change: code offsets in
// function cells, the macro table, the machine stack and condensed code; pointers to
// numbers and conses everywhere.
#include <cstring>

#include "memory/collect_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/number_tags.h"

namespace seglisp {

using namespace gc;

namespace {

struct Layout {
  uint32_t string, fc, pn, car, cdr, code[6];
};

Layout layout_of(const HeapSizes& s) {
  Layout l{};
  l.string = uint32_t(kernel_paragraph()) + uint32_t(s.K);
  l.fc = l.string + uint32_t(s.S);
  l.pn = l.fc + uint32_t(s.A);
  l.car = l.pn + uint32_t(s.A);
  l.cdr = l.car + uint32_t(s.C);
  uint32_t at = l.cdr + uint32_t(s.C);
  for (unsigned i = 0; i < s.n; ++i) {
    l.code[i] = at;
    at += uint32_t(s.P[i]);
  }
  return l;
}

void install_layout(const Layout& l, unsigned n) {
  set_kernel_word(kpos::STRING, uint16_t(l.string));
  set_kernel_word(kpos::FC, uint16_t(l.fc));
  set_kernel_word(kpos::PN, uint16_t(l.pn));
  set_kernel_word(kpos::CAR, uint16_t(l.car));
  set_kernel_word(kpos::CDR, uint16_t(l.cdr));
  for (unsigned i = 0; i < 6; ++i)
    set_kernel_word(uint16_t(kpos::CODE0 + 2 * i), uint16_t(i < n ? l.code[i] : 0));
  g_seg.car = platform::paragraph(uint16_t(l.car));
  set_sysvar(sv::STRING_PARA, uint16_t(l.string));
  set_sysvar(sv::FC_PARA, uint16_t(l.fc));
  set_sysvar(sv::PN_PARA, uint16_t(l.pn));
  set_sysvar(sv::NUM_WINDOW_PARA, uint16_t(l.fc - 0x1000));
  set_sysvar(sv::PSP_PARA, psp_paragraph());
  for (unsigned i = 0; i < 6; ++i)
    set_sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i), uint16_t(i < n ? l.code[i] : 0));
  refresh_bases();
}

[[noreturn]] void insufficient_memory() { throw InsufficientMemory{}; }

// Adds dc to the code offsets on the machine stack, from its top to the code start,
// following the code-space marks (an index word whose lower neighbour is 0x7697).
void relocate_machine_stack(uint32_t from, uint16_t old_start, int32_t dc) {
  const uint32_t end = sysvar(sv::CODE_START);
  unsigned space = current_code_space();
  for (uint32_t off = from; off < end; off += 2) {
    uint8_t* w = code_space_base(space) + off;
    uint16_t v = load16(w);
    if (v < kCodeSpaceMarkLimit && !(v & 1) && off >= 2 && load16(w - 2) == kMachineStackMark) {
      if (v / 2u < code_space_count()) space = v / 2u;
      continue;
    }
    if (!(v & 1) && v >= old_start) store16(w, uint16_t(v + dc));
  }
}

}  // namespace

void expand(unsigned protected_bytes) {
  const HeapSizes sq = read_size_table();
  const unsigned n = sq.n;
  const Layout from = layout_of(sq);
  install_layout(from, n);

  SizingResult sized;
  if (!compute_sizes(sq, sized)) insufficient_memory();
  const HeapSizes& ns = sized.sizes;
  const Layout to = layout_of(ns);

  const uint32_t pgap = sysvar(sv::PTR_GAP_SAVED), cgap = sysvar(sv::CODE_GAP_SAVED);
  const uint32_t ae = atom_end(), nb = number_bottom(), cb = cons_boundary(),
                 ct = sysvar(sv::CONS_TOP), nsp = sysvar(sv::NUM_SPACE_PTR);
  const uint32_t msp = sysvar(sv::SAVED_MACHINE_SP), arg_top = sysvar(sv::SAVED_ARG_TOP);
  const uint16_t old_start = sysvar(sv::CODE_START);
  set_code_space_top(n - 1, sysvar(sv::CODE_TOP));
  uint32_t tops[6];
  for (unsigned i = 0; i < n; ++i) tops[i] = code_space_top(i);

  // Everything moves up: the highest piece first.
  for (unsigned i = n; i-- > 0;)
    std::memmove(abs_paragraph(to.code[i]), abs_paragraph(from.code[i]), tops[i] + 2 - cgap);
  std::memmove(abs_paragraph(to.cdr), abs_paragraph(from.cdr), ct - pgap);
  std::memmove(abs_paragraph(to.car), abs_paragraph(from.car), ct - pgap);
  std::memmove(abs_paragraph(to.pn), abs_paragraph(from.pn), cb - pgap);
  std::memmove(abs_paragraph(to.fc), abs_paragraph(from.fc), cb - pgap);
  std::memmove(abs_paragraph(to.fc - 0x1000) + nsp + 2, abs_paragraph(from.fc - 0x1000) + nsp + 2,
               0xFFFE - nsp);
  install_layout(to, n);
  set_kernel_word(kpos::CODE_GAP, uint16_t(sized.code_gap_bytes));
  set_sysvar(sv::CONS_LIMIT, uint16_t(16u * uint32_t(ns.C)));
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(16u * uint32_t(ns.P[n - 1])));
  recompute_string_limits();

  // Re-open the stack gap of every code space.
  const uint32_t g = sized.code_gap_bytes;
  const uint32_t stack_sq = msp - cgap;  // = the argument-stack top
  for (unsigned i = n; i-- > 0;) {
    uint8_t* base = code_space_base(i);
    std::memmove(base + stack_sq + g, base + stack_sq, tops[i] + 2 - cgap - stack_sq);
  }
  const int32_t dc = int32_t(g) - int32_t(cgap);
  const uint32_t new_msp = uint32_t(int32_t(msp) + dc);
  set_sysvar(sv::SAVED_MACHINE_SP, uint16_t(new_msp));
  for (unsigned i = 0; i < n; ++i) set_code_space_top(i, uint16_t(int32_t(tops[i]) + dc));
  set_sysvar(sv::CODE_START, uint16_t(int32_t(old_start) + dc));

  if (dc != 0) {
    for (uint32_t off = 0; off < ae; off += 2) {
      uint16_t v = load16(g_seg.fcell + off);
      if (!(v & 1) && v >= old_start) store16(g_seg.fcell + off, uint16_t(v + dc));
    }
    for (uint32_t off = 0; off < 0x100; off += 2) {
      uint16_t v = load16(g_seg.pname + off);
      if (!(v & 1) && v >= old_start) store16(g_seg.pname + off, uint16_t(v + dc));
    }
    relocate_machine_stack(new_msp + protected_bytes, old_start, dc);
  }

  // Re-open the pointer gap: numbers end exactly at the end of the function-cell segment.
  const uint32_t dp = 16u * uint32_t(ns.A) - cb + pgap;
  std::memmove(g_seg.car + nb - pgap + dp, g_seg.car + nb - pgap, ct - nb);
  std::memmove(g_seg.cdr + nb - pgap + dp, g_seg.cdr + nb - pgap, ct - nb);
  std::memmove(g_seg.fcell + nb - pgap + dp, g_seg.fcell + nb - pgap, cb - nb);
  std::memmove(g_seg.pname + nb - pgap + dp, g_seg.pname + nb - pgap, cb - nb);
  const int32_t dq = int32_t(dp) - int32_t(pgap);
  const uint32_t nb2 = uint32_t(int32_t(nb) + dq), cb2 = uint32_t(int32_t(cb) + dq),
                 ct2 = uint32_t(int32_t(ct) + dq);
  set_sysvar(sv::NUMBER_BOTTOM, uint16_t(nb2));
  set_sysvar(sv::CONS_BOUNDARY, uint16_t(cb2));
  set_sysvar(sv::CONS_TOP, uint16_t(ct2));
  g_stk.msp = uint16_t(new_msp);
  g_stk.top = uint16_t(arg_top);

  if (dq != 0) {
    auto rel = [&](uint16_t v) { return v >= ae ? uint16_t(v + dq) : v; };
    for (uint32_t a = 0x100; a < ae; a += 2) {
      set_car(uint16_t(a), rel(car(uint16_t(a))));
      set_cdr(uint16_t(a), rel(cdr(uint16_t(a))));
    }
    for (uint32_t p = nb2; p < cb2; p += 2) {
      uint16_t q = uint16_t(p);
      set_car(q, q);
      uint16_t t = cdr(q);
      if ((t & 0xC) == 0) {
        if (pname_offset(q) != 1) set_pname_offset(q, uint16_t(pname_offset(q) + dq));
      } else if (t & tag::RATIO) {
        set_fcell(q, uint16_t(fcell(q) + dq));
        set_pname_offset(q, uint16_t(pname_offset(q) + dq));
      }
    }
    for (uint32_t c = cb2; c < ct2; c += 2) {
      set_car(uint16_t(c), rel(car(uint16_t(c))));
      set_cdr(uint16_t(c), rel(cdr(uint16_t(c))));
    }
    for (uint16_t k = 0; k < 2048; ++k) {
      uint16_t w = hash_bucket_word(k);
      if (w >= ae) set_hash_bucket_word(k, uint16_t(w + dq));
    }
    for (uint16_t b = 0; b < 512; ++b) {
      uint16_t w = load16(g_seg.code + 2 * b);
      if (w) store16(g_seg.code + 2 * b, uint16_t(w + dq));
    }
    for_each_arg_stack_word([&](uint8_t* w) { store16(w, rel(load16(w))); });
  }

  // Condensed code: data words by dq, code offsets by dc.
  const uint16_t start = sysvar(sv::CODE_START);
  const unsigned current = current_code_space();
  for (unsigned i = n; i-- > 0;) {
    uint8_t* base = code_space_base(i);
    if (i != current) std::memcpy(base, g_seg.code, 0x400);
    if (dq == 0 && dc == 0) continue;
    uint32_t top = code_space_top(i);
    for_each_code_word(base, start, top, [&](uint32_t off, uint16_t w, bool datum) {
      if (datum) {
        if (w >= ae) store16(base + off, uint16_t(w + dq));
      } else if (w < ae) {
      } else if (w < cb) {
        store16(base + off, uint16_t(w + dq));
      } else {
        store16(base + off, uint16_t(w + dc));
      }
    });
  }

  HeapSizes table = ns;
  table.W = sq.W;
  write_size_table(table);
  if (value(sym::GCSTAT) != NIL) print_gc_statistics("RA: ");
}

}  // namespace seglisp
