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

void recompute_string_limits() {
  int d = int(sysvar(sv::NUM_WINDOW_PARA)) - int(sysvar(sv::STRING_PARA));
  long nsp = sysvar(sv::NUM_SPACE_PTR);
  long sfp = sysvar(sv::STRING_FREE);
  long limit, floor;
  if (d < 0) {
    limit = nsp - 16L * -d;
    if (limit < 0) limit = 0;
    floor = sfp + 16L * -d;
    if (floor > 0xFFFF) floor = 0xFFFF;
  } else {
    limit = 16L * d + nsp;
    if (limit > 0xFFFF) limit = 0xFFFF;
    floor = (16L * d > 0xFFFF || sfp - 16L * d < 0) ? 0 : sfp - 16L * d;
  }
  set_sysvar(sv::PN_LIMIT, uint16_t(limit));
  set_sysvar(sv::NUM_FLOOR, uint16_t(floor));
}

size_t free_name_bytes() {
  long n = long(sysvar(sv::PN_LIMIT)) - long(sysvar(sv::STRING_FREE));
  return n > 0 ? size_t(n) : 0;
}

size_t free_number_bytes() {
  long n = long(sysvar(sv::NUM_SPACE_PTR)) - long(sysvar(sv::NUM_FLOOR));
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
}  // namespace

void lay_out_fresh_heap() {
  const platform::Settings& s = platform::settings();
  set_psp_paragraph(kDefaultPspParagraph);
  unsigned top = kDefaultPspParagraph + s.memory_kb * 64u;
  if (top > platform::kConventionalTop) top = platform::kConventionalTop;

  const FreshLayout* layout = nullptr;
  for (const FreshLayout& l : kFreshLayouts) {
    unsigned end = kernel_paragraph() + kKernelParagraphs + l.string_paras +
                   2u * (l.cons_boundary / 16) + 2u * l.cons_paras + l.code_paras;
    if (end <= top) {
      layout = &l;
      break;
    }
  }
  if (layout == nullptr) throw InsufficientMemory{};
  const uint16_t K = kKernelParagraphs, S = layout->string_paras,
                 A = uint16_t(layout->cons_boundary / 16), C = layout->cons_paras,
                 P0 = layout->code_paras;
  const uint16_t boundary = layout->cons_boundary, code_start = boundary;
  uint16_t string_para = uint16_t(kernel_paragraph() + K);
  uint16_t fc = uint16_t(string_para + S), pn = uint16_t(fc + A), carp = uint16_t(pn + A),
           cdrp = uint16_t(carp + C), code0 = uint16_t(cdrp + C);

  // Clear everything the heap will occupy, kernel variables included.
  std::memset(platform::paragraph(psp_paragraph()), 0,
              (size_t(code0) + P0 - psp_paragraph()) << 4);
  set_kernel_word(kpos::STRING, string_para);
  set_kernel_word(kpos::FC, fc);
  set_kernel_word(kpos::PN, pn);
  set_kernel_word(kpos::CAR, carp);
  set_kernel_word(kpos::CDR, cdrp);
  set_kernel_word(kpos::CODE0, code0);
  const uint16_t sizes[13] = {kSizeTableSignature, K, S, A, C, 1, P0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 13; ++i) set_kernel_word(uint16_t(kpos::SIZE_TABLE + 2 * i), sizes[i]);

  g_seg.car = platform::paragraph(carp);
  set_sysvar(sv::FC_PARA, fc);
  set_sysvar(sv::PN_PARA, pn);
  set_sysvar(sv::STRING_PARA, string_para);
  set_sysvar(sv::NUM_WINDOW_PARA, uint16_t(fc - 0x1000));
  set_sysvar(sv::PSP_PARA, psp_paragraph());
  set_sysvar(sv::CODE_SPACE_INDEX, 0);
  set_sysvar(sv::CODE_SPACE_PARA, code0);
  set_sysvar(sv::CONS_BOUNDARY, boundary);
  set_sysvar(sv::NUMBER_BOTTOM, boundary);
  set_sysvar(sv::CONS_TOP, boundary);
  set_sysvar(sv::CONS_LIMIT, uint16_t(C * 16u));
  set_sysvar(sv::ATOM_END, 0x100);
  set_sysvar(sv::FIRST_COLLECTABLE, kFirstCollectableAtom);
  set_sysvar(sv::CODE_START, code_start);
  set_sysvar(sv::CODE_TOP, code_start);
  set_sysvar(sv::CODE_SPACE_TOP, code_start);
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(P0 * 16u));
  set_sysvar(sv::STRING_FREE, 0);
  set_sysvar(sv::NUM_SPACE_PTR, 0xFFFE);
  set_sysvar(sv::ALLOCATE_END, kAllocateBase);
  set_sysvar(sv::FILE_AREA_TOP, kAllocateBase);
  set_sysvar(sv::PRECISION, 1);
  set_sysbyte(sv::POLL_COUNTDOWN, kPollInterval);
  refresh_bases();
  recompute_string_limits();
  g_stk.top = kArgStackBase;
  g_stk.msp = code_start;
}

}  // namespace seglisp
