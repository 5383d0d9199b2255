// Fixed places of the emulated PC's memory map, used inside memory/ and by the parts that
// save, restore and resize the heap.
#pragma once
#include <cstdint>

namespace seglisp {

constexpr uint16_t kDefaultPspParagraph = 0x0800;
constexpr uint16_t kKernelOffsetParagraphs = 0x20C;  // kernel segment = PSP + 0x20C
constexpr uint16_t kKernelParagraphs = 0x9A5;        // kernel code and data
constexpr uint16_t kAllocateBase = 0x9A50;           // first ALLOCATE block
constexpr uint16_t kHashTableOffset = 0xD00;         // in the program-prefix segment
constexpr uint16_t kTypeAheadOffset = 0x1D00;
constexpr uint16_t kPreviousLineOffset = 0x1E00;
constexpr uint16_t kLineBufferOffset = 0x1F00;
constexpr uint16_t kSizeTableSignature = 0x3601;
constexpr uint16_t kFreshConsBoundary = 0x4000;
constexpr uint8_t kPollInterval = 100;

// Kernel data the collector keeps for itself (demand fractions and limits, named in
// memory/collect_internal.h): nothing else may use these kernel offsets.
constexpr uint16_t kCollectorWordsFirst = 0x9900, kCollectorWordsEnd = 0x990E;

// Kernel-segment offsets of the segment position and size tables.
namespace kpos {
constexpr uint16_t STRING = 0x9A10, FC = 0x9A12, PN = 0x9A14, CAR = 0x9A16, CDR = 0x9A18,
                   CODE0 = 0x9A1A, CODE_GAP = 0x9A26, SIZE_TABLE = 0x9A28;
}

// Kernel variables read by several subsystems (kernel-segment offsets).
namespace kvar {
constexpr uint16_t BANNER = 0x103, PSP_PARA = 0x342, INPUT_MASK = 0x34E, EXIT_CODE = 0x356,
                   MACHINE_TYPE = 0x357, BUSY_CURSOR = 0x366, TWO_BYTE_CHARS = 0x367,
                   SHOW_BANNER = 0x368, EDGE_LEFT = 0x36A, EDGE_RIGHT = 0x36B,
                   FONT_FLAG = 0x36C, CALIBRATION = 0x36D, INT1F_OFF = 0x378,
                   // drawing: the colour without a usable one, the text modes' dot
                   DRAW_COLOUR = 0x388, DOT_CHARACTER = 0x389,
                   INT1F_SEG = 0x37A, SCREEN_ROWS = 0x37C, SCREEN_COLUMNS = 0x37E,
                   COLD_START = 0x44B;
}

uint16_t kernel_word(uint16_t off);
void set_kernel_word(uint16_t off, uint16_t v);
void set_psp_paragraph(uint16_t para);
// Lays out a fresh, empty heap for the cold start (sizes fixed here; the collector's
// sizing adapts them later).
void lay_out_fresh_heap();

// Thrown when the memory DOS gives cannot hold the heap: the program ends with
// "Insufficient Memory, Aborting".
struct InsufficientMemory {};

// Thrown when a collection finds the boundaries of the system-variable block out of
// order (a program wrote over them): the heap cannot be trusted, and the system starts
// afresh with "Memory Damaged, Restarting" instead of moving memory by those numbers.
struct HeapDamaged {};

}  // namespace seglisp
