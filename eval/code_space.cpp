// Code spaces: locating definitions, the extent rule, growth of the newest space,
// NEW-CODE-SPACE, and the reclamation of replaced definitions in a single code space.
#include <cstring>

#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/code_epoch.h"
#include "memory/layout.h"

namespace seglisp {

namespace {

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

int locate_definition(uint16_t cell, bool newest_first) {
  if ((cell & 1) || cell < sysvar(sv::CODE_START)) return -1;
  if (!newest_first) {
    unsigned cur = current_code_space();
    if (cell < code_space_top(cur) && is_type_word(space_word(cur, cell))) return int(cur);
  }
  for (unsigned i = code_space_count(); i-- > 0;)
    if (cell < code_space_top(i) && is_type_word(space_word(i, cell))) return int(i);
  return -1;
}

uint16_t definition_type(uint16_t cell) {
  int space = locate_definition(cell);
  return space < 0 ? 0 : space_word(unsigned(space), cell);
}

uint16_t definition_end(unsigned space, uint16_t start) {
  const uint8_t* base = code_space_base(space);
  const uint32_t top = code_space_top(space);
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

// When the newest code space can neither grow nor be emptied enough by a collection, a
// further code space is added as NEW-CODE-SPACE adds it (once per call, and only for
// code that fits in an empty space), so definitions go on while memory is free.
bool make_code_room(uint32_t bytes) {
  bool collected = false, added = false;
  const bool fits_empty_space = uint32_t(sysvar(sv::CODE_START)) + bytes <= 0x10000;
  auto add_space_or_fail = [&] {
    if (added || !fits_empty_space || !new_code_space()) error_throw(ERR_MEMORY_FULL);
    added = true;
  };
  for (;;) {
    uint32_t top = sysvar(sv::CODE_TOP);
    if (top + bytes <= last_code_size_bytes()) return collected || added;
    if (top + bytes > 0x10000) {
      add_space_or_fail();
      continue;
    }
    if (can_grow_last_code_space()) {
      grow_last_code_space();
      continue;
    }
    if (collected) {
      add_space_or_fail();
      continue;
    }
    collect("code");
    collected = true;
  }
}

// ---- NEW-CODE-SPACE ----

bool new_code_space() { return add_code_space(); }

// ---- Reclamation ----

void reclaim_definition(uint16_t v) {
  if (code_space_count() != 1 || !is_code_offset(v) || locate_definition(v) != 0) return;
  uint8_t* base = code_space_base(0);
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
  bool held = false;
  for_each_machine_stack_word(g_stk.msp, [&](uint8_t* w) {
    uint16_t x = load16(w);
    if (!(x & 1) && x >= v && x < e) held = true;
  });
  if (held) return;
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
  note_code_moved();
  for_each_code_cell(lower);
  std::memmove(base + v, base + e, size_t(top - e) + 2);
  const uint16_t new_top = uint16_t(top - delta);
  for_each_code_word(base, v, new_top, [&](uint32_t off, uint16_t w, bool datum) {
    uint16_t r = uint16_t(w & ~1u);
    if (!datum && r >= start && r >= e && r <= top) store16(base + off, uint16_t(w - delta));
  });
  for_each_machine_stack_word(g_stk.msp, [&](uint8_t* w) {
    uint16_t x = load16(w);
    if (lower(x)) store16(w, x);
  });
  set_sysvar(sv::CODE_TOP, new_top);
  set_sysvar(sv::CODE_SPACE_TOP, new_top);
}

}  // namespace seglisp
