// The squeeze: takes the live heap to the squeezed layout, one piece right after the
// kernel's ALLOCATE and file-record areas, with the pointer gap (rounded down to a
// paragraph), the stack gap of every code space and the free middle of the string space
// cut out. The system variables keep their unsqueezed values; the two gaps are recorded
// in words 0x44 and 0x46 and the sizes in the segment size table.
#include <algorithm>
#include <cstring>

#include "memory/code_epoch.h"
#include "memory/collect_internal.h"

namespace seglisp {

using namespace gc;

namespace {

// Closes the pointer gap (rounded down to a paragraph): numbers and conses move down onto
// the atoms. Returns the gap in bytes.
uint32_t close_pointer_gap() {
  const uint32_t ae = atom_end(), nb = number_bottom(), cb = cons_boundary(),
                 ct = sysvar(sv::CONS_TOP);
  const uint32_t pgap = (nb - ae) & ~15u;
  set_sysvar(sv::PTR_GAP_SAVED, uint16_t(pgap));
  std::memmove(g_seg.fcell + nb - pgap, g_seg.fcell + nb, cb - nb);
  std::memmove(g_seg.pname + nb - pgap, g_seg.pname + nb, cb - nb);
  std::memmove(g_seg.car + nb - pgap, g_seg.car + nb, ct - nb);
  std::memmove(g_seg.cdr + nb - pgap, g_seg.cdr + nb, ct - nb);
  return pgap;
}

// Closes the stack gap of every code space: the machine stack and the code move down onto
// the argument stack's top. The stacks of older spaces lie within the current space's
// offsets, so the move never reaches them. Fills the bytes each space keeps and returns
// the gap in bytes.
uint32_t close_stack_gaps(unsigned n, uint32_t* code_bytes) {
  const uint32_t msp = g_stk.msp;
  const uint32_t cgap = msp - g_stk.top;
  set_sysvar(sv::CODE_GAP_SAVED, uint16_t(cgap));
  set_code_space_top(n - 1, sysvar(sv::CODE_TOP));
  for (unsigned i = n; i-- > 0;) {
    uint8_t* base = code_space_base(i);
    uint32_t end = std::min<uint32_t>(uint32_t(code_space_top(i)) + 2, 0x10000);
    std::memmove(base + msp - cgap, base + msp, end - msp);
    code_bytes[i] = end - cgap;
  }
  return cgap;
}

// Closes the string space (the digit words in use move down by the free paragraphs) and
// returns the squeezed sizes.
HeapSizes close_string_space(uint32_t pgap, uint32_t cgap, unsigned n, const uint32_t* code_bytes) {
  HeapSizes s = read_size_table();
  const uint32_t cb = cons_boundary(), ct = sysvar(sv::CONS_TOP);
  const uint32_t f = (string_gap_bytes() / 2) / 8;
  const uint32_t old_window = sysvar(sv::NUM_WINDOW_PARA);
  const uint32_t new_window = old_window - f;
  const uint32_t nsp = sysvar(sv::NUM_SPACE_PTR);
  std::memmove(abs_paragraph(new_window) + nsp + 2, abs_paragraph(old_window) + nsp + 2,
               0xFFFE - nsp);
  s.string_paras = int32_t(new_window + 0x1000 - sysvar(sv::STRING_PARA));
  s.atom_paras = int32_t((cb - pgap) / 16);
  s.cons_paras = int32_t((ct - pgap + 15) / 16);
  s.code_spaces = n;
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    s.code_paras[i] = i < n ? int32_t((code_bytes[i] + 15) / 16) : 0;
  const int32_t cs_sq = int32_t(sysvar(sv::CODE_START)) - int32_t(cgap);
  s.cons_boundary_words = (int32_t(cb - pgap) + 1) / 2 - (cs_sq + 1) / 2;
  return s;
}

// Moves the segments down, in ascending order of address, one right after the other from
// the end of the string space, and records where they are.
void move_segments_down(const HeapSizes& s, uint32_t cons_bytes, unsigned n, const uint32_t* code_bytes) {
  const uint32_t string_para = sysvar(sv::STRING_PARA);
  const uint32_t old_fc = sysvar(sv::FC_PARA), old_pn = sysvar(sv::PN_PARA),
                 old_car = kernel_word(kpos::CAR), old_cdr = kernel_word(kpos::CDR);
  uint32_t old_code[kMaxCodeSpaces];
  for (unsigned i = 0; i < n; ++i) old_code[i] = code_space_para(i);
  uint32_t dest = string_para + uint32_t(s.string_paras);
  auto move = [&](uint32_t from_para, uint32_t bytes, uint32_t paras) {
    std::memmove(abs_paragraph(dest), abs_paragraph(from_para), bytes);
    uint32_t at = dest;
    dest += paras;
    return at;
  };
  const uint32_t fc = move(old_fc, 16u * s.atom_paras, s.atom_paras);
  const uint32_t pn = move(old_pn, 16u * s.atom_paras, s.atom_paras);
  const uint32_t carp = move(old_car, cons_bytes, s.cons_paras);
  const uint32_t cdrp = move(old_cdr, cons_bytes, s.cons_paras);
  uint32_t code[kMaxCodeSpaces];
  for (unsigned i = 0; i < n; ++i) code[i] = move(old_code[i], code_bytes[i], s.code_paras[i]);

  set_kernel_word(kpos::STRING, uint16_t(string_para));
  set_kernel_word(kpos::FC, uint16_t(fc));
  set_kernel_word(kpos::PN, uint16_t(pn));
  set_kernel_word(kpos::CAR, uint16_t(carp));
  set_kernel_word(kpos::CDR, uint16_t(cdrp));
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i)
    set_kernel_word(uint16_t(kpos::CODE0 + 2 * i), uint16_t(i < n ? code[i] : 0));
  g_seg.car = platform::paragraph(uint16_t(carp));
  set_sysvar(sv::FC_PARA, uint16_t(fc));
  set_sysvar(sv::PN_PARA, uint16_t(pn));
  set_sysvar(sv::NUM_WINDOW_PARA, uint16_t(fc - 0x1000));
  for (unsigned i = 0; i < n; ++i) set_sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i), uint16_t(code[i]));
}

}  // namespace

void squeeze() {
  forget_atom_index();
  note_code_moved();
  set_sysvar(sv::REALLOC_COUNT, uint16_t(sysvar(sv::REALLOC_COUNT) + 1));
  set_sysvar(sv::SAVED_MACHINE_SP, g_stk.msp);
  set_sysvar(sv::SAVED_ARG_TOP, g_stk.top);
  const uint32_t cons_top = sysvar(sv::CONS_TOP);
  const uint32_t pgap = close_pointer_gap();
  const unsigned n = code_space_count();
  uint32_t code_bytes[kMaxCodeSpaces];
  const uint32_t cgap = close_stack_gaps(n, code_bytes);
  const HeapSizes s = close_string_space(pgap, cgap, n, code_bytes);
  move_segments_down(s, cons_top - pgap, n, code_bytes);
  write_size_table(s);
  refresh_bases();
}

}  // namespace seglisp
