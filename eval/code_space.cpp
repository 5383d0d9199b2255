// Code spaces: locating definitions, the extent rule, growth of the newest space,
// NEW-CODE-SPACE, and the reclamation of replaced definitions in a single code space.
#include <cstring>

#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/layout.h"
#include "pc/pc.h"

namespace seglisp {

namespace gc {
uint16_t memory_top_paragraph();
}

namespace {

constexpr uint16_t kSizeTableCons = kpos::SIZE_TABLE + 8;    // C, paragraphs
constexpr uint16_t kSizeTableCount = kpos::SIZE_TABLE + 10;  // n
constexpr uint16_t kSizeTableCode0 = kpos::SIZE_TABLE + 12;  // P0 .. P5

uint32_t bytes_of(uint16_t size_word) { return size_word == 0 ? 0x10000u : size_word; }
uint16_t space_para(unsigned i) { return sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i)); }
void set_space_para(unsigned i, uint16_t para) {
  set_sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i), para);
  set_kernel_word(uint16_t(kpos::CODE0 + 2 * i), para);
}

// Every even word at or above the condensed-code start in the function cells of the
// symbols and in the macro function table, for `f(word&)`.
template <class F>
void for_each_code_cell(F&& f) {
  const uint16_t end = atom_end();
  for (uint32_t s = 0x100; s < end; s += 2) {
    uint16_t w = fcell(uint16_t(s));
    if (f(w)) set_fcell(uint16_t(s), w);
  }
  for (uint16_t off = 0; off < 0x100; off += 2) {
    uint16_t w = load16(g_seg.fcell + off);
    if (f(w)) store16(g_seg.fcell + off, w);
    w = load16(g_seg.pname + off);
    if (f(w)) store16(g_seg.pname + off, w);
  }
}

bool is_code_offset(uint16_t w) { return !(w & 1) && w >= sysvar(sv::CODE_START); }

}  // namespace

unsigned code_spaces() {
  unsigned n = 1;
  while (n < kMaxCodeSpaces && space_para(n) != 0) ++n;
  return n;
}

unsigned current_space() { return sysvar(sv::CODE_SPACE_INDEX) / 2u; }

uint8_t* space_base(unsigned space) { return platform::paragraph(space_para(space)); }

uint16_t space_top(unsigned space) {
  if (space + 1 >= code_spaces()) return sysvar(sv::CODE_TOP);
  return sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * space));
}

int locate_definition(uint16_t cell, bool newest_first) {
  if ((cell & 1) || cell < sysvar(sv::CODE_START)) return -1;
  if (!newest_first) {
    unsigned cur = current_space();
    if (cell < space_top(cur) && is_type_word(space_word(cur, cell))) return int(cur);
  }
  for (unsigned i = code_spaces(); i-- > 0;)
    if (cell < space_top(i) && is_type_word(space_word(i, cell))) return int(i);
  return -1;
}

uint16_t definition_type(uint16_t cell) {
  int space = locate_definition(cell);
  return space < 0 ? 0 : space_word(unsigned(space), cell);
}

uint16_t definition_end(unsigned space, uint16_t start) {
  const uint8_t* base = space_base(space);
  const uint32_t top = space_top(space);
  uint32_t p = start;
  for (;;) {
    // At the first word of a list.
    if (p >= top) return uint16_t(top);
    uint16_t e = uint16_t(load16(base + p) - 1);
    if (e == QUOTE) {
      p += 2;
    } else if (e >= p) {
      p = e;
      continue;
    }
    // Over the remaining words of the list.
    for (;;) {
      p += 2;
      if (p >= top) return uint16_t(top);
      uint16_t w = load16(base + p);
      if (w & 1) return uint16_t(p);
      if (w >= p) {
        p = w;
        break;
      }
    }
  }
}

// ---- Growth ----

namespace {

// The newest code space gains 0x200 bytes and the CAR and CDR segments lose 0x100 bytes
// each: the CDR segment moves down by 0x10 paragraphs and every code space by 0x20, so
// the end of the last one stays where it was.
void grow_last_code_space() {
  const unsigned n = code_spaces();
  const uint32_t old_limit = bytes_of(sysvar(sv::CONS_LIMIT));
  const uint32_t new_limit = old_limit - 0x100;
  const uint16_t cdr_para = kernel_word(kpos::CDR);
  const uint32_t code_begin = uint32_t(space_para(0)) << 4;
  const uint32_t code_end = (uint32_t(space_para(n - 1)) << 4) + bytes_of(sysvar(sv::LAST_CODE_SIZE));
  uint8_t* mem = platform::memory();
  std::memmove(mem + (uint32_t(cdr_para) << 4) - 0x100, mem + (uint32_t(cdr_para) << 4), new_limit);
  std::memmove(mem + code_begin - 0x200, mem + code_begin, code_end - code_begin);
  set_kernel_word(kpos::CDR, uint16_t(cdr_para - 0x10));
  for (unsigned i = 0; i < n; ++i) set_space_para(i, uint16_t(space_para(i) - 0x20));
  set_sysvar(sv::CONS_LIMIT, uint16_t(new_limit));
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(bytes_of(sysvar(sv::LAST_CODE_SIZE)) + 0x200));
  set_kernel_word(kSizeTableCons, uint16_t(new_limit >> 4));
  uint16_t p_last = uint16_t(kSizeTableCode0 + 2 * (n - 1));
  set_kernel_word(p_last, uint16_t(kernel_word(p_last) + 0x20));
  refresh_bases();
}

}  // namespace

bool make_code_room(uint32_t bytes) {
  bool collected = false;
  for (;;) {
    uint32_t top = sysvar(sv::CODE_TOP);
    uint32_t size = bytes_of(sysvar(sv::LAST_CODE_SIZE));
    if (top + bytes <= size) return collected;
    if (top + bytes > 0x10000) error_throw(ERR_MEMORY_FULL);
    uint32_t free_cons = bytes_of(sysvar(sv::CONS_LIMIT)) - sysvar(sv::CONS_TOP);
    if (size < 0xFE00 && free_cons >= 0x100) {
      grow_last_code_space();
      continue;
    }
    if (collected) error_throw(ERR_MEMORY_FULL);
    collect("code");
    collected = true;
  }
}

// ---- NEW-CODE-SPACE ----

bool new_code_space() {
  const unsigned n = code_spaces();
  if (n >= kMaxCodeSpaces) return false;
  const uint16_t top = sysvar(sv::CODE_TOP);
  const uint16_t start = sysvar(sv::CODE_START);
  set_sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * (n - 1)), top);
  const uint32_t used_paras = (uint32_t(top) + 1 + 15) / 16;
  const uint32_t seg = space_para(n - 1) + used_paras;
  const uint32_t mem_end = gc::memory_top_paragraph();
  if (seg + (uint32_t(start) + 15) / 16 + 16 >= mem_end) return false;
  uint32_t size = (mem_end - seg) << 4;
  if (size > 0x10000) size = 0x10000;
  std::memcpy(platform::paragraph(uint16_t(seg)), space_base(current_space()), 0x400);
  set_space_para(n, uint16_t(seg));
  set_kernel_word(uint16_t(kSizeTableCode0 + 2 * (n - 1)), uint16_t(used_paras));
  set_kernel_word(uint16_t(kSizeTableCode0 + 2 * n), uint16_t(size >> 4));
  set_kernel_word(kSizeTableCount, uint16_t(n + 1));
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(size));
  set_sysvar(sv::CODE_TOP, start);
  set_sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * n), start);
  store16(platform::paragraph(uint16_t(seg)) + start, 1);
  refresh_bases();
  return true;
}

// ---- Reclamation ----

void reclaim_definition(uint16_t v) {
  if (code_spaces() != 1 || !is_code_offset(v) || locate_definition(v) != 0) return;
  uint8_t* base = space_base(0);
  const uint16_t top = sysvar(sv::CODE_TOP);
  const uint16_t e = definition_end(0, v);
  if (e <= v) return;
  // Still named by a function cell or a macro-table entry (also one that PUTD of an
  // integer aimed inside it).
  bool shared = false;
  for_each_code_cell([&](uint16_t& w) {
    if (!(w & 1) && w >= v && w < e) shared = true;
    return false;
  });
  if (shared) return;
  // Running, or a position inside it saved by a running evaluation.
  const uint16_t start = sysvar(sv::CODE_START);
  for (uint32_t s = g_stk.msp; s < start; s += 2) {
    uint16_t w = load16(base + s);
    if (!(w & 1) && w >= v && w < e) return;
  }
  // Referred to from later code (quoted data excepted).
  bool referred = false;
  for_each_code_word(base, e, top, [&](uint32_t, uint16_t w, bool datum) {
    uint16_t r = uint16_t(w & ~1u);
    if (!datum && r >= v && r < e) referred = true;
  });
  if (referred) return;
  const uint16_t delta = uint16_t(e - v);
  auto lower = [&](uint16_t& w) {
    if (!is_code_offset(w) || w < e || w > top) return false;
    w = uint16_t(w - delta);
    return true;
  };
  for_each_code_cell(lower);
  std::memmove(base + v, base + e, size_t(top - e) + 2);
  const uint16_t new_top = uint16_t(top - delta);
  for_each_code_word(base, v, new_top, [&](uint32_t off, uint16_t w, bool datum) {
    uint16_t r = uint16_t(w & ~1u);
    if (!datum && r >= start && r >= e && r <= top) store16(base + off, uint16_t(w - delta));
  });
  for (uint32_t s = g_stk.msp; s < start; s += 2) {
    uint16_t w = load16(base + s);
    if (lower(w)) store16(base + s, w);
  }
  set_sysvar(sv::CODE_TOP, new_top);
  set_sysvar(sv::CODE_SPACE_TOP, new_top);
}

}  // namespace seglisp
