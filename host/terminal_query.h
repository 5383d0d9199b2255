// What the host terminal can show besides text: asked once at start, before the first
// key is read. The terminal is asked for its device attributes (attribute 4: sixel
// graphics), for the kitty graphics protocol (a query image it answers with OK), for
// the kitty keyboard protocol (which sends keys the legacy forms lack, Print Screen
// among them) and for its size in pixels. The device attributes come last: every terminal answers
// them, and in order, so their reply ends the wait. Bytes typed meanwhile are kept as
// typed; the replies never reach the keyboard.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace seglisp::platform {

// How pictures (the graphics modes) are drawn on the terminal.
enum class PictureProtocol : uint8_t {
  automatic,  // as the terminal's answers allow: kitty, else sixel, else blocks
  blocks,     // coloured half blocks, the picture fitted into the character cells
  sixel,
  kitty,
};
// "auto", "blocks", "sixel", "kitty"; false for any other word.
bool parse_picture_protocol(const std::string& word, PictureProtocol& out);

// The protocol asked for on the command line (automatic when not).
void set_picture_protocol_choice(PictureProtocol p);
PictureProtocol picture_protocol_choice();

struct TerminalAbilities {
  bool answered = false;  // the device attributes came
  bool sixel = false;
  bool kitty = false;
  bool keyboard_protocol = false;  // the kitty keyboard protocol
  unsigned cell_width = 0, cell_height = 0;     // pixels of a character cell; 0 unknown
  unsigned screen_width = 0, screen_height = 0;  // pixels of the text area; 0 unknown
};

// The bytes that ask; `kitty` adds the kitty graphics query (a terminal that does not
// know application program commands may show it as text: the Linux console).
std::string terminal_query(bool kitty);

// Reads a terminal's replies out of the bytes that come from it.
class QueryReplies {
 public:
  void feed(const char* bytes, size_t n);
  // No more bytes will be waited for: anything held back was typed.
  void finish();
  // The device attributes came: every reply asked for is in.
  bool complete() const { return m_abilities.answered; }
  const TerminalAbilities& abilities() const { return m_abilities; }
  // The bytes that were no reply, in the order they came.
  const std::string& typed() const { return m_typed; }

 private:
  void scan();
  // Takes a complete reply at the front of m_held: its length, 0 when the bytes there
  // are no reply, or -1 while more bytes are needed to tell.
  long take_reply();
  std::string m_held, m_typed;
  TerminalAbilities m_abilities;
};

// Asks the terminal on `out` and reads its replies from `in` for at most timeout_ms.
// The terminal must already be in raw mode without echo. `typed` receives the bytes
// that were no reply.
TerminalAbilities query_terminal(int in, int out, bool kitty, int timeout_ms, std::string& typed);

}  // namespace seglisp::platform
