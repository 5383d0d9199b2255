// The host's console: the Linux terminal in raw mode, or plain standard input and output.
#pragma once
#include <cstdint>
#include <memory>

namespace seglisp::platform {

class ScreenRenderer;

// A key is a byte; extended keys arrive as 0 followed by the scan code.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // True when a key can be read without waiting.
  virtual bool key_pending() = 0;
  // Waits for a key; -1 at the end of input.
  virtual int wait_key() = 0;
  // Waits up to timeout_ms for a key: true when one can be read now, or when the input
  // has ended or the program is asked to end (reading then tells which). A back end
  // that cannot wait with a timeout answers true at once.
  virtual bool wait_for_key(int timeout_ms) {
    (void)timeout_ms;
    return true;
  }
  virtual void write_byte(uint8_t b) = 0;
  virtual void flush() = 0;
  virtual bool is_terminal() const = 0;
  // The renderer that draws the emulated screen on a terminal (none on a stream). It
  // appends to the back end's output; a change of the terminal's size is passed on here.
  virtual ScreenRenderer* renderer() { return nullptr; }
  // True when the host shows typed lines by itself (a terminal in its normal mode, as
  // with TERM=dumb): the system then does not echo them again.
  virtual bool echoes_input() const { return false; }
  // Bytes written to the host so far.
  virtual uint64_t bytes_written() const { return 0; }
  // Removes the first pending ordinary key for which `matches` holds from the keys that
  // wait, wherever it stands among them; false when none does.
  virtual bool take_pending_key(bool (*matches)(uint8_t)) { return false; }
  // The first byte of the next pending key (0 for an extended key) without taking it,
  // or -1 when none is pending.
  virtual int peek_key() { return -1; }
  // Drops every key that waits.
  virtual void discard_pending_keys() {}
};
ConsoleBackend& console();
// F12 on a terminal is the host's own key: it calls the hook (which keeps a picture of
// the screen) instead of reaching the program.
void set_screen_key_hook(void (*hook)());
void (*screen_key_hook())();
// Chooses the back end: a terminal when standard input and output are one and TERM is
// not "dumb" (an editor's buffer), else a plain stream.
void open_console(bool force_stream);
void close_console();
// Replaces the back end (a console fed from memory, for the fuzz targets).
void install_console(std::unique_ptr<ConsoleBackend> backend);
std::unique_ptr<ConsoleBackend> make_stream_console();
std::unique_ptr<ConsoleBackend> make_terminal_console();
// Console output that could not be written (a write error other than a closed pipe,
// or standard output closed at start): the program then ends with a non-zero status.
void note_console_output_lost();
bool console_output_lost();

}  // namespace seglisp::platform
