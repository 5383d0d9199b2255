// The plain-stream console: standard input is the keyboard, standard output the screen.
// No key is ever pending for a poll: a byte is taken from standard input only when the
// system waits for a key, so piped input is never dropped, reordered or seen as typed
// ahead. Each CR LF written appears as one LF.
#include <unistd.h>

#include <cstdio>

#include "host/console.h"

namespace seglisp::platform {
namespace {

class StreamConsole final : public ConsoleBackend {
 public:
  bool key_pending() override { return false; }
  int wait_key() override {
    flush();
    int c = std::getchar();
    return c == EOF ? -1 : c;
  }
  void write_byte(uint8_t b) override {
    if (m_pending_cr) {
      m_pending_cr = false;
      if (b == '\n') { std::putchar('\n'); return; }
      std::putchar('\r');
    }
    if (b == '\r') { m_pending_cr = true; return; }
    std::putchar(b);
  }
  void flush() override {
    std::fflush(stdout);
  }
  bool is_terminal() const override { return false; }
  bool echoes_input() const override { return m_tty_echo; }
  ~StreamConsole() override {
    if (m_pending_cr) std::putchar('\r');
    std::fflush(stdout);
  }

 private:
  bool m_pending_cr = false;
  const bool m_tty_echo = isatty(0) != 0;
};

}  // namespace

std::unique_ptr<ConsoleBackend> make_stream_console() { return std::make_unique<StreamConsole>(); }

}  // namespace seglisp::platform
