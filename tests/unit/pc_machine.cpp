// The emulated PC below the primitives: the bus at the top of memory, the timer driving
// the speaker, the processor's run of user code, and the cursor's look on a terminal.
#include <gtest/gtest.h>

#include "host/cursor_shape.h"
#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/pc.h"

using namespace seglisp::platform;

namespace {

constexpr uint32_t kScratch = 0xB0000;  // the monochrome text buffer, unused here

void put_code(uint32_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) bus_write8(at++, b);
}

InterruptResult run_at(uint32_t at, Registers& r) {
  return run_user_interrupt(uint16_t(at >> 4), uint16_t(at & 15), r, nullptr);
}

TEST(PcBusTest, addresses_wrap_at_one_mebibyte_and_the_rom_ignores_writes) {
  bus_write8(0x100600, 0x5A);
  EXPECT_EQ(bus_read8(0x600), 0x5A);
  uint8_t reset = bus_read8(0xFFFF0);
  bus_write8(0xFFFF0, uint8_t(reset + 1));
  EXPECT_EQ(bus_read8(0xFFFF0), reset);
  uint8_t vector0 = bus_read8(0);
  bus_write16(0xFFFFF, 0x1234);  // the low byte goes to the ROM, the high one to 0
  EXPECT_EQ(bus_read8(0), 0x12);
  bus_write8(0, vector0);
}

TEST(PcTimerTest, channel_two_sounds_the_speaker_only_with_both_gate_bits) {
  port_out8(0x43, 0xB6);
  port_out8(0x42, uint8_t(1193));
  port_out8(0x42, uint8_t(1193 >> 8));
  port_out8(0x61, 1);
  EXPECT_EQ(speaker_frequency(), 0);
  port_out8(0x61, 3);
  EXPECT_NEAR(speaker_frequency(), 1000.15, 0.01);
  port_out8(0x43, 0xB0);  // mode 0, a one-shot count: no wave until a count is loaded
  EXPECT_EQ(speaker_frequency(), 0);
  port_out8(0x61, 0);
}

TEST(PcCpuTest, user_code_returns_its_registers_and_flags_through_iret) {
  // ADD AX,BX; STC; PUSHF; POP CX; IRET (the flags pushed by the interrupt come back)
  put_code(kScratch, {0x01, 0xD8, 0xF9, 0x9C, 0x59, 0xCF});
  Registers r;
  r.ax = 40000;
  r.bx = 30000;
  EXPECT_EQ(run_at(kScratch, r).outcome, Outcome::done);
  EXPECT_EQ(r.ax, uint16_t(70000));
  EXPECT_EQ(r.cx & kCarryFlag, kCarryFlag);
  EXPECT_EQ(r.flags & kCarryFlag, 0);
}

TEST(PcCpuTest, a_fault_abandons_the_code_and_ports_answer_from_their_devices) {
  put_code(kScratch, {0xE4, 0x80, 0x31, 0xC9, 0xF7, 0xF1, 0xCF});  // IN AL,80h; XOR CX,CX; DIV CX
  Registers r;
  EXPECT_EQ(run_at(kScratch, r).outcome, Outcome::faulted);
  EXPECT_EQ(r.ax & 0xFF, 0xFF);
}

TEST(PcCpuTest, dos_calls_from_user_code_are_served_through_the_vector_table) {
  put_code(kScratch, {0xB4, 0x30, 0xCD, 0x21, 0x89, 0xC3, 0xB8, 0x07, 0x4C, 0xCD, 0x21, 0xCF});
  Registers r;  // MOV AH,30h; INT 21h; MOV BX,AX; MOV AX,4C07h; INT 21h
  InterruptResult result = run_at(kScratch, r);
  EXPECT_EQ(r.bx, kDosVersion);
  EXPECT_EQ(result.outcome, Outcome::terminate);
  EXPECT_EQ(result.exit_code, 7);
}

// The kernel's poll runs a second routine while the first is stopped (as the break loop
// can): the second's stack lies below the first's, whose pushed word survives.
int g_nested_runs = 0;
void run_nested(const Registers&) {
  if (g_nested_runs++) return;
  put_code(kScratch + 0x100, {0x50, 0x50, 0x50, 0x50, 0x83, 0xC4, 0x08, 0xCF});
  Registers inner;  // PUSH AX four times; ADD SP,8; IRET
  inner.ax = 0xDEAD;
  EXPECT_EQ(run_at(kScratch + 0x100, inner).outcome, Outcome::done);
}

TEST(PcCpuTest, a_run_started_while_another_is_stopped_keeps_off_its_stack) {
  // MOV BX,5A5Ah; PUSH BX; MOV CX,FFFFh; INC AX; LOOP -3; MOV CX,FFFFh; INC AX; LOOP -3;
  // POP DX; IRET
  put_code(kScratch, {0xBB, 0x5A, 0x5A, 0x53, 0xB9, 0xFF, 0xFF, 0x40, 0xE2, 0xFD,
                      0xB9, 0xFF, 0xFF, 0x40, 0xE2, 0xFD, 0x5A, 0xCF});
  Registers r;
  g_nested_runs = 0;
  EXPECT_EQ(run_user_interrupt(uint16_t(kScratch >> 4), 0, r, run_nested).outcome, Outcome::done);
  EXPECT_GE(g_nested_runs, 1);
  EXPECT_EQ(r.dx, 0x5A5A);
  EXPECT_EQ(r.ax, uint16_t(2 * 0xFFFF));
}

TEST(CursorLookTest, scan_lines_give_the_terminal_cursor) {
  struct Case {
    uint8_t start, end, cell;
    CursorLook look;
  } cases[] = {
      {6, 7, 8, CursorLook::underline}, {11, 12, 14, CursorLook::underline},
      {0, 7, 8, CursorLook::block},     {4, 7, 8, CursorLook::block},
      {0, 13, 14, CursorLook::block},   {1, 2, 8, CursorLook::bar},
      {0x20, 7, 8, CursorLook::hidden}, {7, 6, 8, CursorLook::hidden},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cursor_look(c.start, c.end, c.cell), c.look) << int(c.start) << "-" << int(c.end);
}

}  // namespace
