// The argument stack (upward from offset 0x400 of the current code space) and the
// emulated machine stack (downward from the condensed-code start). The argument stack is
// the collector's root set: any Lisp pointer kept across a call that can allocate,
// collect or run Lisp code lives in a slot here and is re-read after the call.
#pragma once
#include "memory/object_model.h"

namespace seglisp {

constexpr uint16_t kArgStackBase = 0x400;
constexpr uint16_t kStackReserve = 0x400;  // the stack check keeps half of it free

// The two stack pointers play the role of the processor's registers.
struct StackRegisters {
  uint16_t top = kArgStackBase;  // first free argument-stack slot
  uint16_t msp = 0;              // machine-stack pointer (lowest word in use)
};
extern StackRegisters g_stk;

inline Ptr stack_word(uint16_t off) { return load16(g_seg.code + off); }
inline void set_stack_word(uint16_t off, uint16_t v) { store16(g_seg.code + off, v); }
inline void push(Ptr v) { store16(g_seg.code + g_stk.top, v); g_stk.top += 2; }
inline Ptr pop() { g_stk.top -= 2; return load16(g_seg.code + g_stk.top); }

inline void mpush(uint16_t v) { g_stk.msp -= 2; store16(g_seg.code + g_stk.msp, v); }
inline uint16_t mpop() { uint16_t v = load16(g_seg.code + g_stk.msp); g_stk.msp += 2; return v; }

// Free bytes between the two stacks.
inline int stack_free_bytes() { return int(g_stk.msp) - int(g_stk.top); }
// The stack check's condition: with `extra` more bytes pushed, less than half the stack
// reserve would stay free between the stacks.
inline bool stack_low(int extra = 0) {
  return int(g_stk.top) + extra + kStackReserve / 2 >= int(g_stk.msp);
}

// Pushes its pointers on construction and drops them on destruction; read by slot so
// that each read sees the pointer as the collector left it.
class Protect {
 public:
  template <class... P>
  explicit Protect(P... ptrs) : m_base(g_stk.top) { (push(ptrs), ...); }
  ~Protect() { g_stk.top = m_base; }
  Protect(const Protect&) = delete;
  Protect& operator=(const Protect&) = delete;

  Ptr operator[](unsigned i) const { return stack_word(uint16_t(m_base + 2 * i)); }
  void set(unsigned i, Ptr v) { set_stack_word(uint16_t(m_base + 2 * i), v); }
  uint16_t base() const { return m_base; }

 private:
  uint16_t m_base;
};

}  // namespace seglisp

namespace seglisp {

// The machine stack moves with the condensed-code start when memory is resized, so a
// place on it is kept as its distance below that start.
inline uint16_t machine_stack_depth() { return uint16_t(sysvar(sv::CODE_START) - g_stk.msp); }
inline uint16_t machine_stack_at_depth(uint16_t depth) {
  return uint16_t(sysvar(sv::CODE_START) - depth);
}

// The stack registers and the code space at some moment, restored where a construct takes
// a throw.
struct StackMark {
  uint16_t top, msp_depth, code_space;
};
[[gnu::always_inline]] inline StackMark mark_stacks() {
  return {g_stk.top, machine_stack_depth(), sysvar(sv::CODE_SPACE_INDEX)};
}
// Restores the registers; returning to another code space re-derives the code base.
void restore_stacks(const StackMark& m);

// A position in condensed code held on the machine stack for the life of the guard, where
// a collection that moves the code, or the reclamation of a definition below it,
// relocates it. Any position still needed after a call that can allocate or run Lisp code
// is held by one and read back with get() after the call. Guards nest: only the newest
// one is read, so its word is the top of the machine stack (checked in checking builds).
class HeldPosition {
 public:
  explicit HeldPosition(uint16_t pos) {
    mpush(pos);
#ifdef SEGLISP_CHECK_GUARDS
    m_depth = machine_stack_depth();
#endif
  }
  // A throw that unwinds through restores the stacks where it is taken.
  ~HeldPosition() { g_stk.msp = uint16_t(g_stk.msp + 2); }
  HeldPosition(const HeldPosition&) = delete;
  HeldPosition& operator=(const HeldPosition&) = delete;

  uint16_t get() const {
#ifdef SEGLISP_CHECK_GUARDS
    if (machine_stack_depth() != m_depth) held_position_fault();
#endif
    return load16(g_seg.code + g_stk.msp);
  }
  // Holds another position in the same place.
  void set(uint16_t pos) {
#ifdef SEGLISP_CHECK_GUARDS
    if (machine_stack_depth() != m_depth) held_position_fault();
#endif
    store16(g_seg.code + g_stk.msp, pos);
  }

 private:
#ifdef SEGLISP_CHECK_GUARDS
  uint16_t m_depth;
  [[noreturn]] static void held_position_fault();
#endif
};

}  // namespace seglisp
