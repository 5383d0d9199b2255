/*
 * Keeps the table of condensed-code spaces and adds code room in two ways: taking memory from the
 * cons segments for the last space, or opening a new space behind the code in use. The last
 * space's live top is in CODE_TOP, while earlier ones are read from their table entries. The grow
 * step tests nothing itself, so can_grow_last_code_space must hold first.
 */
#include "memory/code_spaces.h"

#include <cstring>

#include "memory/code_epoch.h"
#include "memory/collect_internal.h"

namespace seglisp {

namespace {
// A full 64 KB segment does not fit in 16 bits, so its size is stored as 0.
uint32_t bytes_of(uint16_t size_word) { return size_word == 0 ? 0x10000u : size_word; }
}  // namespace

void set_code_space_para(unsigned i, uint16_t para) {
  set_sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i), para);
  set_kernel_word(uint16_t(kpos::CODE0 + 2 * i), para);
}

unsigned code_space_count() {
  unsigned n = 0;
  while (n < kMaxCodeSpaces && code_space_para(n) != 0) ++n;
  return n == 0 ? 1 : n;
}

uint16_t code_space_top(unsigned i) {
  if (i + 1 == code_space_count()) return sysvar(sv::CODE_TOP);
  return sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * i));
}

void set_code_space_top(unsigned i, uint16_t top) {
  set_sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * i), top);
  if (i + 1 == code_space_count()) set_sysvar(sv::CODE_TOP, top);
}

bool can_grow_last_code_space() {
  uint32_t free_cons = bytes_of(sysvar(sv::CONS_LIMIT)) - sysvar(sv::CONS_TOP);
  // Below 0xFE00, adding 0x200 cannot wrap the size word; the 0x100 free bytes are what each cons
  // segment gives up.
  return last_code_size_bytes() < 0xFE00 && free_cons >= 0x100;
}

// The CAR and CDR segments lose 0x100 bytes each: the CDR segment moves down by 0x10
// paragraphs and every code space by 0x20, so the end of the last one stays where it was.
void grow_last_code_space() {
  const unsigned n = code_space_count();
  const uint32_t old_limit = bytes_of(sysvar(sv::CONS_LIMIT));
  const uint32_t new_limit = old_limit - 0x100;
  const uint16_t cdr_para = kernel_word(kpos::CDR);
  const uint32_t code_begin = uint32_t(code_space_para(0)) << 4;
  const uint32_t code_end =
      (uint32_t(code_space_para(n - 1)) << 4) + bytes_of(sysvar(sv::LAST_CODE_SIZE));
  uint8_t* mem = platform::memory();
  // The CDR segment has to move first: the code then lands on the last 0x200 bytes of its old
  // place.
  std::memmove(mem + (uint32_t(cdr_para) << 4) - 0x100, mem + (uint32_t(cdr_para) << 4), new_limit);
  std::memmove(mem + code_begin - 0x200, mem + code_begin, code_end - code_begin);
  set_kernel_word(kpos::CDR, uint16_t(cdr_para - 0x10));
  for (unsigned i = 0; i < n; ++i) set_code_space_para(i, uint16_t(code_space_para(i) - 0x20));
  set_sysvar(sv::CONS_LIMIT, uint16_t(new_limit));
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(bytes_of(sysvar(sv::LAST_CODE_SIZE)) + 0x200));
  gc::HeapSizes table = gc::read_size_table();
  table.cons_paras = int32_t(new_limit >> 4);
  table.code_paras[n - 1] += 0x20;
  gc::write_size_table(table);
  refresh_bases();
}

bool add_code_space() {
  note_code_moved();
  const unsigned n = code_space_count();
  if (n >= kMaxCodeSpaces) return false;
  const uint16_t top = sysvar(sv::CODE_TOP);
  const uint16_t start = sysvar(sv::CODE_START);
  // The old last space's top is saved before CODE_TOP passes to the new one.
  set_sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * (n - 1)), top);
  // Rounds up so that the byte at top stays in the old space: top 0x1230 gives 0x124 paragraphs,
  // top 0x122F gives 0x123.
  const uint32_t used_paras = (uint32_t(top) + 1 + 15) / 16;
  const uint32_t seg = code_space_para(n - 1) + used_paras;
  const uint32_t mem_end = gc::memory_top_paragraph();
  if (seg + (uint32_t(start) + 15) / 16 + 16 >= mem_end) return false;
  uint32_t size = (mem_end - seg) << 4;
  if (size > 0x10000) size = 0x10000;
  std::memcpy(platform::paragraph(uint16_t(seg)), code_space_base(current_code_space()), 0x400);
  set_code_space_para(n, uint16_t(seg));
  gc::HeapSizes table = gc::read_size_table();
  table.code_paras[n - 1] = int32_t(used_paras);
  table.code_paras[n] = int32_t(uint16_t(size >> 4));
  table.code_spaces = n + 1;
  gc::write_size_table(table);
  // A size of 0x10000 becomes 0 here, which bytes_of turns back.
  set_sysvar(sv::LAST_CODE_SIZE, uint16_t(size));
  set_sysvar(sv::CODE_TOP, start);
  set_sysvar(uint16_t(sv::CODE_SPACE_TOP + 2 * n), start);
  store16(platform::paragraph(uint16_t(seg)) + start, 1);
  refresh_bases();
  return true;
}

}  // namespace seglisp
