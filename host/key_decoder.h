// Host terminal input as PC keys. Terminals send most keys as escape sequences (xterm,
// VT-220, rxvt and the Linux console differ in detail); the PC keyboard gives a
// character code or an extended key with its scan code. The decoder is byte-driven and
// keeps an unfinished sequence until more bytes come or the caller says that none will.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace seglisp::host {

// A key of the PC keyboard: a character code (0x00..0xFF, code page 437), or an extended
// key with its scan code (DOS delivers it as 0 followed by the scan code).
struct PcKey {
  uint8_t code = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};
inline PcKey char_key(uint8_t c) { return {c, false}; }
inline PcKey extended_key(uint8_t scan) { return {scan, true}; }

// Scan codes of the keys the system gives meaning to.
namespace scan {
constexpr uint8_t kNul = 0x03, kF1 = 0x3B, kF3 = 0x3D, kF10 = 0x44, kHome = 0x47, kUp = 0x48,
                  kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50,
                  kPgDn = 0x51, kIns = 0x52, kDel = 0x53, kCtrlLeft = 0x73,
                  kCtrlRight = 0x74, kF11 = 0x85, kF12 = 0x86;
// Print Screen: the PC's keyboard gives it no code (the BIOS prints the screen); it is
// the host's key, never delivered to a program.
constexpr uint8_t kPrintScreen = 0xB7;
}

class KeyDecoder {
 public:
  // Decodes the bytes; every key they complete is appended to `out`. Bytes that may
  // start a longer sequence are held back (see pending()).
  void feed(const uint8_t* bytes, size_t n, std::vector<PcKey>* out);
  // True while held bytes may still grow into a sequence: the caller waits a short
  // time for more, and calls expire() when none come.
  bool pending() const { return !m_held.empty(); }
  // No more bytes came in time: the held ones are taken as typed, so that a lone ESC
  // is the ESC key and an unfinished character or sequence is not kept forever.
  void expire(std::vector<PcKey>* out);

 private:
  void drain(bool final, std::vector<PcKey>* out);
  std::string m_held;
};

}  // namespace seglisp::host
