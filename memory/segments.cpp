// Where the segments lie in the emulated PC, and the string-space limits.
//
// The kernel segment keeps a segment position table at 0x9A10 (string space,
// function-cell, print-name, CAR and CDR segments, code spaces 0..5) and the segment size
// table at 0x9A28. The system-variable block (in the CAR segment) repeats the paragraphs
// the kernel uses most. refresh_bases() derives every cached C++ base from them.
#include "memory/layout.h"

#include "memory/memory.h"
#include "pc/pc.h"

namespace seglisp {

SegmentBases g_seg;
uint32_t g_definitions_epoch = 0;
StackRegisters g_stk;

namespace {
uint16_t g_psp_para = kDefaultPspParagraph;
}

uint16_t psp_paragraph() { return g_psp_para; }
uint16_t kernel_paragraph() { return uint16_t(g_psp_para + kKernelOffsetParagraphs); }

uint16_t kernel_word(uint16_t off) { return load16(g_seg.kernel + off); }
void set_kernel_word(uint16_t off, uint16_t v) { store16(g_seg.kernel + off, v); }

void set_psp_paragraph(uint16_t para) {
  g_psp_para = para;
  g_seg.psp = platform::paragraph(para);
  g_seg.kernel = platform::paragraph(kernel_paragraph());
}

void refresh_bases() {
  g_seg.psp = platform::paragraph(g_psp_para);
  g_seg.kernel = platform::paragraph(kernel_paragraph());
  g_seg.car = platform::paragraph(kernel_word(kpos::CAR));
  g_seg.cdr = platform::paragraph(kernel_word(kpos::CDR));
  g_seg.fcell = platform::paragraph(sysvar(sv::FC_PARA));
  g_seg.pname = platform::paragraph(sysvar(sv::PN_PARA));
  g_seg.names = platform::paragraph(sysvar(sv::STRING_PARA));
  // The number-space window may start below the string space's base (by up to 64 KB);
  // its offsets are only ever used at or above the number-space floor.
  g_seg.digits = platform::memory() + (size_t(sysvar(sv::FC_PARA)) << 4) - 0x10000;
  uint16_t index = sysvar(sv::CODE_SPACE_INDEX);
  g_seg.code = platform::paragraph(sysvar(uint16_t(sv::CODE_SPACE_PARA + index)));
}

size_t free_name_bytes() {
  long n = long(sysvar(sv::PN_LIMIT)) - long(sysvar(sv::STRING_FREE));
  return n > 0 ? size_t(n) : 0;
}


namespace {
// Fresh layouts, the roomiest first; the collector's sizing adapts them later.
struct FreshLayout {
  uint16_t string_paras, cons_boundary, cons_paras, code_paras;
};
constexpr FreshLayout kFreshLayouts[] = {
    {0x1000, kFreshConsBoundary, 0x1000, 0x1000},
    {0x0400, 0x2000, 0x0800, 0x0800},
};

// A fresh heap's segments: sizes and first paragraphs, and the cons boundary (which is
// also the code start) in bytes.
struct FreshPlan {
  uint16_t K, S, A, C, P0;
  uint16_t string_para, fc, pn, carp, cdrp, code0;
  uint16_t boundary;
};

// The paragraph above the memory the settings give the PC.
unsigned fresh_memory_top() {
  unsigned top = kDefaultPspParagraph + platform::settings().memory_kb * 64u;
  return top > platform::kConventionalTop ? platform::kConventionalTop : top;
}

const FreshLayout& roomiest_fitting_layout(unsigned top) {
  for (const FreshLayout& l : kFreshLayouts) {
    unsigned end = kernel_paragraph() + kKernelParagraphs + l.string_paras +
                   2u * (l.cons_boundary / 16) + 2u * l.cons_paras + l.code_paras;
    if (end <= top) return l;
  }
  throw InsufficientMemory{};
}

FreshPlan plan_of(const FreshLayout& layout) {
  FreshPlan p;
  p.K = kKernelParagraphs;
  p.S = layout.string_paras;
  p.A = uint16_t(layout.cons_boundary / 16);
  p.C = layout.cons_paras;
  p.P0 = layout.code_paras;
  p.boundary = layout.cons_boundary;
  p.string_para = uint16_t(kernel_paragraph() + p.K);
  p.fc = uint16_t(p.string_para + p.S);
  p.pn = uint16_t(p.fc + p.A);
  p.carp = uint16_t(p.pn + p.A);
  p.cdrp = uint16_t(p.carp + p.C);
  p.code0 = uint16_t(p.cdrp + p.C);
  return p;
}

// Clears everything the heap will occupy, kernel variables included, from the atom hash
// table on: the program prefix, the loader's variables, its 8x8 font for characters
// 128-255 (which interrupt vector 1Fh points at) and its flags below stay the loader's.
void clear_fresh_heap(const FreshPlan& p) {
  const uint16_t from = uint16_t(psp_paragraph() + kHashTableOffset / 16);
  platform::clear_memory(from, (size_t(p.code0) + p.P0 - from) << 4);
}

// The segment position table and the size table in the kernel segment.
void write_segment_tables(const FreshPlan& p) {
  set_kernel_word(kpos::STRING, p.string_para);
  set_kernel_word(kpos::FC, p.fc);
  set_kernel_word(kpos::PN, p.pn);
  set_kernel_word(kpos::CAR, p.carp);
  set_kernel_word(kpos::CDR, p.cdrp);
  set_kernel_word(kpos::CODE0, p.code0);
  const uint16_t sizes[13] = {kSizeTableSignature, p.K, p.S, p.A, p.C, 1, p.P0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 13; ++i) set_kernel_word(uint16_t(kpos::SIZE_TABLE + 2 * i), sizes[i]);
}

// The system-variable block of an empty heap: no atoms, conses, strings or code yet.
void set_fresh_system_variables(const FreshPlan& p) {
  // The block lives in the CAR segment, whose base must be known first.
  g_seg.car = platform::paragraph(p.carp);
  const uint16_t code_start = p.boundary;
  set_sysvar(sv::FC_PARA, p.fc);
  set_sysvar(sv::PN_PARA, p.pn);
  set_sysvar(sv::STRING_PARA, p.string_para);
  set_sysvar(sv::NUM_WINDOW_PARA, uint16_t(p.fc - 0x1000));
  set_sysvar(sv::PSP_PARA, psp_paragraph());
  set_sysvar(sv::CODE_SPACE_INDEX, 0);
  set_sysvar(sv::CODE_SPACE_PARA, p.code0);
  set_sysvar(sv::CONS_BOUNDARY, p.boundary);
  set_sysvar(sv::NUMBER_BOTTOM, p.boundary);
  set_sysvar(sv::CONS_TOP, p.boundary);
  set_sysvar(sv::CONS_LIMIT, uint16_t(p.C * 16u));
  set_sysvar(sv::ATOM_END, 0x100);
  set_sysvar(sv::FIRST_COLLECTABLE, kFirstCollectableAtom);
  set_sysvar(sv::CODE_START, code_start);
  set_sysvar(sv::CODE_TOP, code_start);
  set_sysvar(sv::CODE_SPACE_TOP, code_start);
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(p.P0 * 16u));
  set_sysvar(sv::STRING_FREE, 0);
  set_sysvar(sv::NUM_SPACE_PTR, 0xFFFE);
  set_sysvar(sv::ALLOCATE_END, kAllocateBase);
  set_sysvar(sv::FILE_AREA_TOP, kAllocateBase);
  set_sysvar(sv::PRECISION, 1);
  set_sysbyte(sv::POLL_COUNTDOWN, kPollInterval);
}

}  // namespace

void lay_out_fresh_heap() {
  set_psp_paragraph(kDefaultPspParagraph);
  const FreshPlan p = plan_of(roomiest_fitting_layout(fresh_memory_top()));
  clear_fresh_heap(p);
  write_segment_tables(p);
  set_fresh_system_variables(p);
  refresh_bases();
  recompute_string_limits();
  g_stk.top = kArgStackBase;
  g_stk.msp = p.boundary;
}

}  // namespace seglisp
