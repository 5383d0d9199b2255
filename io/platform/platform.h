// The emulated PC: its memory and the host services behind DOS, BIOS and hardware.
// The kernel reaches the host only through this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace seglisp::platform {

// ---- Memory (machine.cpp) ----
constexpr size_t kMemoryBytes = 1 << 20;
constexpr uint16_t kConventionalTop = 0xA000;  // paragraph where video memory starts
// 1 MiB plus a 64 KB guard, so that any segment:offset with a 16-bit offset is in range.
uint8_t* memory();
inline uint8_t* at(uint16_t segment, uint16_t offset) {
  return memory() + (size_t(segment) << 4) + offset;
}
inline uint8_t* paragraph(uint16_t para) { return memory() + (size_t(para) << 4); }

// ---- Console (console_*.cpp) ----
// A key is a byte; extended keys arrive as 0 followed by the scan code.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // True when a key can be read without waiting.
  virtual bool key_pending() = 0;
  // Waits for a key; -1 at the end of input.
  virtual int wait_key() = 0;
  virtual void write_byte(uint8_t b) = 0;
  virtual void flush() = 0;
  virtual bool is_terminal() const = 0;
};
ConsoleBackend& console();
// Chooses the back end: a terminal when standard input is one, else a plain stream.
void open_console(bool force_stream);
void close_console();
std::unique_ptr<ConsoleBackend> make_stream_console();
std::unique_ptr<ConsoleBackend> make_terminal_console();

// ---- Settings from the command line ----
struct Settings {
  int machine_type = 0;          // 0 = detect
  unsigned memory_kb = 640;      // usable DOS memory
  std::string command_tail;      // words after the options, joined by blanks
};
Settings& settings();

}  // namespace seglisp::platform
