// The code spaces: up to six segments of condensed code above the CDR segment, each with
// the argument stack (upward from 0x400) and the machine stack (downward from the
// condensed-code start) below its code. Their count, bases, tops, growth and the making
// of a new one live here; the evaluator and the collector call these instead of moving
// segments themselves.
#pragma once
#include <cstdint>

#include "memory/arg_stack.h"
#include "memory/object_model.h"
#include "pc/pc.h"

namespace seglisp {

constexpr unsigned kMaxCodeSpaces = 6;
// Argument-stack words below it are code-space marks: the index word of the space a
// frame was copied from.
constexpr uint16_t kCodeSpaceMarkLimit = 2 * kMaxCodeSpaces;

inline uint16_t code_space_para(unsigned i) { return sysvar(uint16_t(sv::CODE_SPACE_PARA + 2 * i)); }
// Sets the paragraph in the system variables and in the kernel's copy.
void set_code_space_para(unsigned i, uint16_t para);
unsigned code_space_count();  // 1 to kMaxCodeSpaces
inline unsigned current_code_space() { return sysvar(sv::CODE_SPACE_INDEX) / 2u; }
// The raw base of a code space: re-derive it after anything that can move memory.
inline uint8_t* code_space_base(unsigned i) { return platform::paragraph(code_space_para(i)); }
uint16_t code_space_top(unsigned i);  // the last space's top is word 0x24
void set_code_space_top(unsigned i, uint16_t top);
// The size of the newest code space in bytes (word 0x26, 0 meaning 64 KB).
inline uint32_t last_code_size_bytes() {
  uint16_t l = sysvar(sv::LAST_CODE_SIZE);
  return l == 0 ? 0x10000u : l;
}

// The newest code space can gain 0x200 bytes out of the CAR and CDR segments: it stays
// within 64 KB and the cons space has them free.
bool can_grow_last_code_space();
void grow_last_code_space();
// Adds a code space above the used part of the newest one; false when the limit is
// reached or the memory cannot hold its stacks.
bool add_code_space();

// Visits the argument stack from offset `from` (in the current code space) down to its
// base, topmost first: slot(word) for each slot, and mark(space, offset, value) for each
// code-space mark, after which the walk goes on below the same offset in the space the
// mark names (when it names one).
template <class Slot, class Mark>
void walk_arg_stack(uint16_t from, Slot&& slot, Mark&& mark) {
  unsigned space = current_code_space();
  uint8_t* base = code_space_base(space);
  for (uint32_t off = from; off > kArgStackBase;) {
    off -= 2;
    uint8_t* w = base + off;
    uint16_t v = load16(w);
    if (v < kCodeSpaceMarkLimit && !(v & 1)) {
      mark(space, off, v);
      if (v / 2u < code_space_count()) {
        space = v / 2u;
        base = code_space_base(space);
      }
      continue;
    }
    slot(w);
  }
}
// Every slot of the argument stack, from its top down.
template <class Slot>
void for_each_arg_stack_word(Slot&& slot) {
  walk_arg_stack(g_stk.top, slot, [](unsigned, uint32_t, uint16_t) {});
}

// Visits the machine stack from offset `from` up to the condensed-code start: f(word)
// for each word, following the code-space marks (an index word below which lies
// kMachineStackMark) into the space they name; the marks themselves are skipped.
template <class F>
void for_each_machine_stack_word(uint32_t from, F&& f) {
  const uint32_t end = sysvar(sv::CODE_START);
  unsigned space = current_code_space();
  for (uint32_t off = from; off < end; off += 2) {
    uint8_t* w = code_space_base(space) + off;
    uint16_t v = load16(w);
    if (v < kCodeSpaceMarkLimit && !(v & 1) && off >= 2 && load16(w - 2) == kMachineStackMark) {
      if (v / 2u < code_space_count()) space = v / 2u;
      continue;
    }
    f(w);
  }
}

}  // namespace seglisp
