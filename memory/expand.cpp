// The expansion: lays a squeezed heap out again with the sizes the sizing gives, moving
// every piece up (descending copies), re-opening the stack gap of every code space by dc
// and the pointer gap by dq, and relocating what those moves change: code offsets in
// function cells, the macro table, the machine stack and condensed code; pointers to
// numbers and conses everywhere.
#include <cstring>

#include "memory/code_epoch.h"
#include "memory/collect_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/number_tags.h"

namespace seglisp {

using namespace gc;

namespace {

struct Layout {
  uint32_t string, fc, pn, car, cdr, code[kMaxCodeSpaces];
};

Layout layout_of(const HeapSizes& s) {
  Layout l{};
  l.string = uint32_t(kernel_paragraph()) + uint32_t(s.kernel_paras);
  l.fc = l.string + uint32_t(s.string_paras);
  l.pn = l.fc + uint32_t(s.atom_paras);
  l.car = l.pn + uint32_t(s.atom_paras);
  l.cdr = l.car + uint32_t(s.cons_paras);
  uint32_t at = l.cdr + uint32_t(s.cons_paras);
  for (unsigned i = 0; i < s.code_spaces; ++i) {
    l.code[i] = at;
    at += uint32_t(s.code_paras[i]);
  }
  return l;
}

void install_layout(const Layout& l, unsigned n) {
  set_kernel_word(kpos::STRING, uint16_t(l.string));
  set_kernel_word(kpos::FC, uint16_t(l.fc));
  set_kernel_word(kpos::PN, uint16_t(l.pn));
  set_kernel_word(kpos::CAR, uint16_t(l.car));
  set_kernel_word(kpos::CDR, uint16_t(l.cdr));
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    set_kernel_word(uint16_t(kpos::CODE0 + 2 * i), uint16_t(i < n ? l.code[i] : 0));
  g_seg.car = platform::paragraph(uint16_t(l.car));
  set_sysvar(sv::STRING_PARA, uint16_t(l.string));
  set_sysvar(sv::FC_PARA, uint16_t(l.fc));
  set_sysvar(sv::PN_PARA, uint16_t(l.pn));
  set_sysvar(sv::NUM_WINDOW_PARA, uint16_t(l.fc - 0x1000));
  set_sysvar(sv::PSP_PARA, psp_paragraph());
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    set_sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i), uint16_t(i < n ? l.code[i] : 0));
  refresh_bases();
}

[[noreturn]] void insufficient_memory() { throw InsufficientMemory{}; }

// Adds dc to the code offsets on the machine stack, from `from` to the code start.
void relocate_machine_stack(uint32_t from, uint16_t old_start, int32_t dc) {
  for_each_machine_stack_word(from, [&](uint8_t* w) {
    uint16_t v = load16(w);
    if (!(v & 1) && v >= old_start) store16(w, uint16_t(v + dc));
  });
}

// The squeezed heap as the expansion finds it, read before anything moves.
struct Squeezed {
  uint32_t pgap, cgap;       // the squeezed pointer and code gaps, bytes
  uint32_t ae, nb, cb, ct;   // atom end, number bottom, cons boundary, cons top
  uint32_t nsp;              // number-space pointer
  uint32_t msp, arg_top;     // the saved stack registers
  uint16_t old_start;        // condensed-code start
  uint32_t tops[kMaxCodeSpaces];
};

Squeezed read_squeezed_heap(unsigned n) {
  Squeezed q{};
  q.pgap = sysvar(sv::PTR_GAP_SAVED);
  q.cgap = sysvar(sv::CODE_GAP_SAVED);
  q.ae = atom_end();
  q.nb = number_bottom();
  q.cb = cons_boundary();
  q.ct = sysvar(sv::CONS_TOP);
  q.nsp = sysvar(sv::NUM_SPACE_PTR);
  q.msp = sysvar(sv::SAVED_MACHINE_SP);
  q.arg_top = sysvar(sv::SAVED_ARG_TOP);
  q.old_start = sysvar(sv::CODE_START);
  set_code_space_top(n - 1, sysvar(sv::CODE_TOP));
  for (unsigned i = 0; i < n; ++i) q.tops[i] = code_space_top(i);
  return q;
}

// Every piece moves up to its new paragraph: the highest piece first.
void move_pieces_up(const Layout& from, const Layout& to, const Squeezed& q, unsigned n) {
  for (unsigned i = n; i-- > 0;)
    std::memmove(abs_paragraph(to.code[i]), abs_paragraph(from.code[i]), q.tops[i] + 2 - q.cgap);
  std::memmove(abs_paragraph(to.cdr), abs_paragraph(from.cdr), q.ct - q.pgap);
  std::memmove(abs_paragraph(to.car), abs_paragraph(from.car), q.ct - q.pgap);
  std::memmove(abs_paragraph(to.pn), abs_paragraph(from.pn), q.cb - q.pgap);
  std::memmove(abs_paragraph(to.fc), abs_paragraph(from.fc), q.cb - q.pgap);
  std::memmove(abs_paragraph(to.fc - 0x1000) + q.nsp + 2, abs_paragraph(from.fc - 0x1000) + q.nsp + 2,
               0xFFFE - q.nsp);
}

// Re-opens the stack gap of every code space to `gap` bytes and moves the code offsets
// in the function cells, the macro table and the machine stack (above its top
// `protected_bytes`) with the code. Returns the distance the code moved, dc.
int32_t reopen_stack_gaps(const Squeezed& q, unsigned n, uint32_t gap, unsigned protected_bytes) {
  const uint32_t stack_sq = q.msp - q.cgap;  // = the argument-stack top
  for (unsigned i = n; i-- > 0;) {
    uint8_t* base = code_space_base(i);
    std::memmove(base + stack_sq + gap, base + stack_sq, q.tops[i] + 2 - q.cgap - stack_sq);
  }
  const int32_t dc = int32_t(gap) - int32_t(q.cgap);
  const uint32_t new_msp = uint32_t(int32_t(q.msp) + dc);
  set_sysvar(sv::SAVED_MACHINE_SP, uint16_t(new_msp));
  for (unsigned i = 0; i < n; ++i) set_code_space_top(i, uint16_t(int32_t(q.tops[i]) + dc));
  set_sysvar(sv::CODE_START, uint16_t(int32_t(q.old_start) + dc));
  if (dc != 0) {
    for (uint32_t off = 0; off < q.ae; off += 2) {
      uint16_t v = load16(g_seg.fcell + off);
      if (!(v & 1) && v >= q.old_start) store16(g_seg.fcell + off, uint16_t(v + dc));
    }
    for (uint32_t off = 0; off < 0x100; off += 2) {
      uint16_t v = load16(g_seg.pname + off);
      if (!(v & 1) && v >= q.old_start) store16(g_seg.pname + off, uint16_t(v + dc));
    }
    relocate_machine_stack(new_msp + protected_bytes, q.old_start, dc);
  }
  return dc;
}

// Re-opens the pointer gap, so that numbers end exactly at the end of the function-cell
// segment of `atom_paras` paragraphs; sets the new boundaries and the stack registers.
// Returns the distance numbers and conses moved, dq.
int32_t reopen_pointer_gap(const Squeezed& q, int32_t atom_paras) {
  const uint32_t dp = 16u * uint32_t(atom_paras) - q.cb + q.pgap;
  const uint32_t moved_from = q.nb - q.pgap;
  std::memmove(g_seg.car + moved_from + dp, g_seg.car + moved_from, q.ct - q.nb);
  std::memmove(g_seg.cdr + moved_from + dp, g_seg.cdr + moved_from, q.ct - q.nb);
  std::memmove(g_seg.fcell + moved_from + dp, g_seg.fcell + moved_from, q.cb - q.nb);
  std::memmove(g_seg.pname + moved_from + dp, g_seg.pname + moved_from, q.cb - q.nb);
  const int32_t dq = int32_t(dp) - int32_t(q.pgap);
  set_sysvar(sv::NUMBER_BOTTOM, uint16_t(int32_t(q.nb) + dq));
  set_sysvar(sv::CONS_BOUNDARY, uint16_t(int32_t(q.cb) + dq));
  set_sysvar(sv::CONS_TOP, uint16_t(int32_t(q.ct) + dq));
  g_stk.msp = sysvar(sv::SAVED_MACHINE_SP);
  g_stk.top = uint16_t(q.arg_top);
  return dq;
}

// Adds dq to every pointer to a number or a cons: in the atoms, the numbers (their
// content pointers and digit offsets), the conses, the hash table, the small-integer
// table and the argument stack.
void relocate_moved_pointers(const Squeezed& q, int32_t dq) {
  const uint32_t ae = q.ae;
  const uint32_t nb2 = uint32_t(int32_t(q.nb) + dq), cb2 = uint32_t(int32_t(q.cb) + dq),
                 ct2 = uint32_t(int32_t(q.ct) + dq);
  auto rel = [&](uint16_t v) { return v >= ae ? uint16_t(v + dq) : v; };
  for (uint32_t a = 0x100; a < ae; a += 2) {
    set_car(uint16_t(a), rel(car(uint16_t(a))));
    set_cdr(uint16_t(a), rel(cdr(uint16_t(a))));
  }
  for (uint32_t p = nb2; p < cb2; p += 2) {
    uint16_t n = uint16_t(p);
    set_car(n, n);
    uint16_t t = cdr(n);
    if ((t & 0xC) == 0) {
      if (pname_offset(n) != 1) set_pname_offset(n, uint16_t(pname_offset(n) + dq));
    } else if (t & tag::RATIO) {
      set_fcell(n, uint16_t(fcell(n) + dq));
      set_pname_offset(n, uint16_t(pname_offset(n) + dq));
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

// Condensed code: data words move by dq, code offsets by dc; every code space gets the
// current one's first 0x400 bytes (the small-integer table and the stack base).
void relocate_condensed_code(const Squeezed& q, unsigned n, int32_t dq, int32_t dc) {
  const uint32_t ae = q.ae, cb = q.cb;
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
}

}  // namespace

void expand(unsigned protected_bytes, bool announce) {
  forget_atom_index();
  note_code_moved();
  const HeapSizes sq = read_size_table();
  const unsigned n = sq.code_spaces;
  const Layout from = layout_of(sq);
  install_layout(from, n);

  SizingResult sized;
  if (!compute_sizes(sq, sized)) insufficient_memory();
  const HeapSizes& ns = sized.sizes;
  const Layout to = layout_of(ns);
  const Squeezed q = read_squeezed_heap(n);

  move_pieces_up(from, to, q, n);
  install_layout(to, n);
  set_kernel_word(kpos::CODE_GAP, uint16_t(sized.code_gap_bytes));
  set_sysvar(sv::CONS_LIMIT, uint16_t(16u * uint32_t(ns.cons_paras)));
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(16u * uint32_t(ns.code_paras[n - 1])));
  recompute_string_limits();

  const int32_t dc = reopen_stack_gaps(q, n, sized.code_gap_bytes, protected_bytes);
  const int32_t dq = reopen_pointer_gap(q, ns.atom_paras);
  if (dq != 0) relocate_moved_pointers(q, dq);
  relocate_condensed_code(q, n, dq, dc);

  HeapSizes table = ns;
  table.cons_boundary_words = sq.cons_boundary_words;
  write_size_table(table);
  if (announce && value(sym::GCSTAT) != NIL) print_gc_statistics("RA: ");
}

}  // namespace seglisp
