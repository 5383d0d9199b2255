// The plain-stream console: standard input is the keyboard, standard output the screen.
// No key is ever pending for a poll: a byte is taken from standard input only when the
// system waits for a key, so piped input is never dropped, reordered or seen as typed
// ahead. Each CR LF written appears as one LF.
//
// Input is read with read(2) behind a poll that also watches for a request to end the
// program, so a waiting kernel sees a termination signal at once; a reader that has
// closed our output (EPIPE) asks for termination by SIGPIPE.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "host/console.h"
#include "host/exit_guard.h"

namespace seglisp::platform {

namespace {
bool g_output_lost = false;
}  // namespace

void note_console_output_lost() { g_output_lost = true; }
bool console_output_lost() { return g_output_lost; }

namespace {

class StreamConsole final : public ConsoleBackend {
 public:
  bool key_pending() override { return false; }
  int wait_key() override {
    flush();
    if (m_in_at == m_in.size() && !fill()) return -1;
    return uint8_t(m_in[m_in_at++]);
  }
  void write_byte(uint8_t b) override {
    if (m_pending_cr) {
      m_pending_cr = false;
      if (b != '\n') m_out.push_back('\r');
    }
    if (b == '\r') {
      m_pending_cr = true;
      return;
    }
    m_out.push_back(char(b));
    if (m_out.size() >= 4096) flush();
  }
  void flush() override {
    size_t done = 0;
    while (done < m_out.size() && !m_closed) {
      ssize_t n = ::write(1, m_out.data() + done, m_out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && errno == EPIPE) {
          m_closed = true;  // nobody reads any more: the rest is dropped
          host::request_termination(SIGPIPE);
        } else {
          note_console_output_lost();
        }
        break;
      }
      done += size_t(n);
    }
    m_out.clear();
  }
  bool is_terminal() const override { return false; }
  bool echoes_input() const override { return m_tty_echo; }
  ~StreamConsole() override {
    if (m_pending_cr) m_out.push_back('\r');
    flush();
  }

 private:
  // Reads what standard input has; false at its end or when the program is to end.
  bool fill() {
    m_in.clear();
    m_in_at = 0;
    for (;;) {
      pollfd p[2] = {{0, POLLIN, 0}, {host::termination_wake_fd(), POLLIN, 0}};
      int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return false;
      if (p[1].fd >= 0 && (p[1].revents & POLLIN)) return false;
      char buf[4096];
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      m_in.assign(buf, size_t(n));
      return true;
    }
  }

  bool m_pending_cr = false;
  const bool m_tty_echo = isatty(0) != 0;
  bool m_closed = false;
  std::string m_in;
  size_t m_in_at = 0;
  std::string m_out;
};

}  // namespace

std::unique_ptr<ConsoleBackend> make_stream_console() { return std::make_unique<StreamConsole>(); }

}  // namespace seglisp::platform
