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

// The stack registers at some moment, restored where a construct takes a throw. The
// machine stack moves with the condensed-code start when memory is resized, so its
// pointer is kept as the distance below that start.
struct StackMark {
  uint16_t top, msp_depth, code_space;
};
inline StackMark mark_stacks() {
  return {g_stk.top, uint16_t(sysvar(sv::CODE_START) - g_stk.msp), sysvar(sv::CODE_SPACE_INDEX)};
}
// Restores the registers; returning to another code space re-derives the code base.
void restore_stacks(const StackMark& m);

}  // namespace seglisp
