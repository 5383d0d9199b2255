// The object model: 16-bit pointers whose range gives their class, and the parallel
// segments that hold the words of every object. All state lives in the emulated PC's
// memory (pc/pc.h); this header caches the segment bases so that a CAR is
// one 16-bit load. The bases are refreshed by refresh_bases() whenever a segment moves.
#pragma once
#include <cstdint>
#include <cstring>

namespace seglisp {

using Ptr = uint16_t;

// Fixed atoms (the first built-in atoms and the others the kernel names by pointer).
constexpr Ptr NIL = 0x100, T = 0x102, LAMBDA = 0x104, NLAMBDA = 0x106, MACRO = 0x108,
              SPECIAL = 0x10A, BODY = 0x232, UNDEFINED = 0x37E, QUOTE = 0x39A,
              RETURN = 0x3B0, SYSTEM = 0x3B6, DRIVER = 0x3C6, BREAK = 0x3D0;

// Error atoms: their print names are the kernel's messages.
constexpr Ptr ERR_ZERO_DIVIDE = 0x41E, ERR_UNDEFINED_FUNCTION = 0x420,
              ERR_SYNTAX = 0x422, ERR_NON_LIST = 0x424, ERR_NONSYMBOLIC = 0x426,
              ERR_NONNUMERIC = 0x428, ERR_NONINTEGER = 0x42A, ERR_MEMORY_FULL = 0x42C,
              ERR_INSUFFICIENT_ARGS = 0x42E, ERR_END_OF_FILE = 0x430, ERR_DISK_FULL = 0x432,
              ERR_CONSOLE_INTERRUPT = 0x434;

constexpr int kBuiltinAtomCount = 411;
constexpr Ptr kFirstCollectableAtom = 0x436;

// Function-cell values that are not primitives or code offsets.
constexpr uint16_t kUndefinedDescriptor = 0x1A8;
constexpr uint16_t kFirstSpecialDescriptor = 0x1AC;
constexpr unsigned kSpecialFormCount = 19;  // descriptors 0x1AC, 0x1B0, .. 0x1F4
// True for the descriptor of a special form. Any other even cell value below the cons
// boundary (the undefined descriptor, or a number stored by PUTD) designates nothing.
inline bool is_special_descriptor(uint16_t cell) {
  return cell >= kFirstSpecialDescriptor && cell < kFirstSpecialDescriptor + 4 * kSpecialFormCount &&
         ((cell - kFirstSpecialDescriptor) & 3) == 0;
}
// Index into the special-form entry tables: 0, the undefined entry, for a cell that
// designates nothing.
inline unsigned special_index(uint16_t cell) {
  return is_special_descriptor(cell) ? unsigned(cell - kUndefinedDescriptor) >> 2 : 0;
}

// Offsets of the system-variable block (the first 256 bytes of the CAR segment).
namespace sv {
constexpr uint16_t ATOM_END = 0x00, NUMBER_BOTTOM = 0x02, CONS_BOUNDARY = 0x04,
                   CONS_TOP = 0x06, CONS_LIMIT = 0x08, FC_PARA = 0x10, PN_PARA = 0x12,
                   STRING_PARA = 0x14, NUM_WINDOW_PARA = 0x16, FIRST_COLLECTABLE = 0x18,
                   SWEEP_ATOM_END = 0x1A, SWEEP_FIRST_FREED = 0x1C, SAVED_ARG_TOP = 0x1E,
                   SAVED_MACHINE_SP = 0x20, CODE_START = 0x22, CODE_TOP = 0x24,
                   LAST_CODE_SIZE = 0x26, STRING_FREE = 0x28, PN_LIMIT = 0x2A,
                   NUM_SPACE_PTR = 0x2C, NUM_FLOOR = 0x2E, ALLOCATE_END = 0x30,
                   CUR_INPUT = 0x32, CUR_OUTPUT = 0x34, FILE_AREA_TOP = 0x36,
                   THROW_FLAG = 0x38, PRECISION = 0x3A, UNDERFLOW = 0x3C, GC_COUNT = 0x3E,
                   REALLOC_COUNT = 0x40, PSP_PARA = 0x42, PTR_GAP_SAVED = 0x44,
                   CODE_GAP_SAVED = 0x46, FREE_PTR_GAP = 0x4A, FREE_STRING_HALF = 0x4C,
                   FREE_CONS = 0x4E, WORK = 0x50, NUMBER_SIGN_WORK = 0x56,
                   TIMER_BASE_LO = 0x60, TIMER_BASE_HI = 0x62, RING_COUNT = 0x64,
                   RING_READ = 0x66, RING_WRITE = 0x68, READER_STATE = 0x6A,
                   WINDOW_STATE = 0x6C, SAVED_CURSOR = 0x84, CODE_SPACE_INDEX = 0x86,
                   CODE_SPACE_PARA = 0x88, CODE_SPACE_TOP = 0x94, SWITCH_RETURN = 0xA0,
                   LINE_EDITOR = 0xA2;
// Bytes.
constexpr uint16_t TOKEN_PENDING = 0xBB, POLL_COUNTDOWN = 0xBC, CONSOLE_BREAK_REQ = 0xBD,
                   GC_HAPPENED = 0xBE, BREAK_DEPTH = 0xBF;
}  // namespace sv

// Cached raw bases of the segments inside the emulated memory. Refreshed by
// refresh_bases() after anything that moves a segment.
struct SegmentBases {
  uint8_t* car = nullptr;        // CAR segment (system-variable block at offset 0)
  uint8_t* cdr = nullptr;        // CDR segment
  uint8_t* fcell = nullptr;      // function-cell segment
  uint8_t* pname = nullptr;      // print-name segment
  uint8_t* names = nullptr;      // print-name window of the string space
  uint8_t* digits = nullptr;     // number-space window of the string space
  uint8_t* code = nullptr;       // current code space
  uint8_t* kernel = nullptr;     // kernel segment
  uint8_t* psp = nullptr;        // program-prefix segment
};
extern SegmentBases g_seg;

// Words of the emulated memory, at any byte address. They are accessed as 16-bit
// integers rather than as bytes, so that the compiler knows a store into the emulated
// memory leaves the cached bases above unchanged and keeps them in registers instead of
// reloading them after every store. Other accesses of the emulated memory go through
// bytes (memcpy), which may touch anything.
typedef uint16_t unaligned_word __attribute__((aligned(1)));
inline uint16_t load16(const uint8_t* p) { return *reinterpret_cast<const unaligned_word*>(p); }
inline void store16(uint8_t* p, uint16_t v) { *reinterpret_cast<unaligned_word*>(p) = v; }

// System-variable block.
inline uint16_t sysvar(uint16_t off) { return load16(g_seg.car + off); }
inline void set_sysvar(uint16_t off, uint16_t v) { store16(g_seg.car + off, v); }
inline uint8_t sysbyte(uint16_t off) { return g_seg.car[off]; }
inline void set_sysbyte(uint16_t off, uint8_t v) { g_seg.car[off] = v; }

inline Ptr atom_end() { return sysvar(sv::ATOM_END); }
inline Ptr number_bottom() { return sysvar(sv::NUMBER_BOTTOM); }
inline Ptr cons_boundary() { return sysvar(sv::CONS_BOUNDARY); }

// Class tests: one unsigned comparison each.
inline bool is_symbol(Ptr p) { return p < atom_end(); }
inline bool is_atom(Ptr p) { return p < cons_boundary(); }
inline bool is_cons(Ptr p) { return p >= cons_boundary(); }
inline bool is_number(Ptr p) { return p >= atom_end() && p < cons_boundary(); }

// Word access by pointer.
inline Ptr car(Ptr p) { return load16(g_seg.car + p); }
inline Ptr cdr(Ptr p) { return load16(g_seg.cdr + p); }
inline void set_car(Ptr p, Ptr v) { store16(g_seg.car + p, v); }
inline void set_cdr(Ptr p, Ptr v) { store16(g_seg.cdr + p, v); }
inline Ptr value(Ptr sym) { return car(sym); }
inline void set_value(Ptr sym, Ptr v) { set_car(sym, v); }
inline Ptr plist(Ptr sym) { return cdr(sym); }
inline void set_plist(Ptr sym, Ptr v) { set_cdr(sym, v); }
inline uint16_t fcell(Ptr p) { return load16(g_seg.fcell + p); }
// Counts the events after which a symbol's function cell may hold something else (a new
// value written, a heap placed from an image, atoms moved); with the code epochs
// (memory/code_epoch.h), facts cached about definitions hold while it stays the same.
extern uint32_t g_definitions_epoch;
inline void note_definitions_may_change() { ++g_definitions_epoch; }
inline void set_fcell(Ptr p, uint16_t v) {
  if (p < atom_end() && load16(g_seg.fcell + p) != v) note_definitions_may_change();
  store16(g_seg.fcell + p, v);
}
inline uint16_t pname_offset(Ptr p) { return load16(g_seg.pname + p); }
inline void set_pname_offset(Ptr p, uint16_t v) { store16(g_seg.pname + p, v); }

// Print names: a record [16-bit length][bytes] in the print-name window.
inline uint16_t pname_length(Ptr sym) { return load16(g_seg.names + pname_offset(sym)); }
inline const uint8_t* pname_bytes(Ptr sym) { return g_seg.names + pname_offset(sym) + 2; }

// Code-space words (current code space).
inline uint16_t code_word(uint16_t off) { return load16(g_seg.code + off); }
inline void set_code_word(uint16_t off, uint16_t v) { store16(g_seg.code + off, v); }

// In condensed code, the first word of a QUOTE list; the word after it is a datum of any
// class, never a code word.
constexpr uint16_t kQuoteWord = 0x039B;
// Pushed on the machine stack after a code-space index when a call enters another space.
constexpr uint16_t kMachineStackMark = 0x7697;

// Visits the words of condensed code in [from, top) of one code space: f(offset, word,
// datum), datum true for the full pointer after a QUOTE marker (the marker itself is not
// visited). f may store into the word at base + offset.
template <class F>
inline void for_each_code_word(const uint8_t* base, uint32_t from, uint32_t top, F&& f) {
  for (uint32_t off = from; off < top; off += 2) {
    uint16_t w = load16(base + off);
    if (w == kQuoteWord) {
      off += 2;
      if (off < top) f(off, load16(base + off), true);
      continue;
    }
    f(off, w, false);
  }
}

}  // namespace seglisp
