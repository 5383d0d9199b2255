// RECLAIM and ALLOCATE, and the growth of the kernel segment behind ALLOCATE blocks and
// file records. The kernel segment grows at its end (the top of the file-record area) by
// taking paragraphs from the free middle of the string space, or, when that is too
// small, from the memory above the squeezed heap.
#include <cstring>

#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"
#include "memory/core/primitive.h"
#include "memory/gc_primitives.h"
#include "memory/held_record.h"

namespace seglisp {

using namespace gc;

namespace {

void set_kernel_size(uint32_t k_paragraphs, int32_t string_delta) {
  HeapSizes s = read_size_table();
  s.kernel_paras = int32_t(k_paragraphs);
  s.string_paras += string_delta;
  write_size_table(s);
}

}  // namespace

// May collect and resize.
bool grow_kernel(unsigned bytes, unsigned reserve) {
  const uint32_t b = (uint32_t(bytes) + 15) & ~15u;
  if (b == 0) return true;
  if (uint32_t(sysvar(sv::FILE_AREA_TOP)) + reserve + b >= 0x10000) return false;
  if (free_print_name_bytes() < b + 16) collect("kernel");
  const uint32_t paras = b / 16;
  const uint32_t old_top = sysvar(sv::FILE_AREA_TOP);
  if (free_print_name_bytes() >= b + 16) {
    // The print names move up with the string space's base, so their offsets stay.
    uint32_t names = uint32_t(sysvar(sv::STRING_FREE)) + pending_token_bytes();
    std::memmove(g_seg.names + b, g_seg.names, names);
    uint32_t string_para = uint32_t(sysvar(sv::STRING_PARA)) + paras;
    set_sysvar(sv::STRING_PARA, uint16_t(string_para));
    set_kernel_word(kpos::STRING, uint16_t(string_para));
    set_kernel_size(uint32_t(read_size_table().kernel_paras) + paras, -int32_t(paras));
    refresh_bases();
    recompute_string_limits();
  } else {
    squeeze();
    HeapSizes s = read_size_table();
    int64_t heap = int64_t(s.string_paras) + 2 * s.atom_paras + 2 * s.cons_paras;
    for (unsigned i = 0; i < s.code_spaces; ++i) heap += s.code_paras[i];
    int64_t room = int64_t(memory_top_paragraph()) - (int64_t(kernel_paragraph()) + s.kernel_paras) - heap;
    if (room <= int64_t(paras)) {
      expand();
      return false;
    }
    uint8_t* from = abs_paragraph(uint32_t(kernel_paragraph()) + uint32_t(s.kernel_paras));
    std::memmove(from + b, from, size_t(heap) * 16);
    set_kernel_size(uint32_t(s.kernel_paras) + paras, 0);
    expand();
  }
  std::memset(g_seg.kernel + old_top, 0, b);
  set_sysvar(sv::FILE_AREA_TOP, uint16_t(old_top + b));
  return true;
}

Ptr prim_reclaim(Args) {
  collect("reclaim");
  return make_int(int64_t(free_total_bytes()));
}

// With a small non-negative integer n: a block of n bytes rounded up to 16, between the
// ALLOCATE area and the file records (which move up); its kernel offset, or NIL.
Ptr prim_allocate(Args a) {
  Ptr n = a[0];
  if (!is_small_int(n) || is_negative_number(n))
    return make_int(int64_t(sysvar(sv::ALLOCATE_END)));
  const uint32_t bytes = (uint32_t(fcell(n)) + 15) & ~15u;
  const uint16_t start = sysvar(sv::ALLOCATE_END);
  if (!grow_kernel(bytes, 0x480)) return NIL;
  if (bytes != 0) {
    const uint32_t records_end = uint32_t(sysvar(sv::FILE_AREA_TOP)) - bytes;
    std::memmove(g_seg.kernel + start + bytes, g_seg.kernel + start, records_end - start);
    std::memset(g_seg.kernel + start, 0, bytes);
    set_sysvar(sv::ALLOCATE_END, uint16_t(start + bytes));
    move_record_references(start, int(bytes), 0);
  }
  return make_int(int64_t(start));
}

}  // namespace seglisp
