// The terminal console: raw mode, escape sequences from the host keyboard mapped to PC
// keys (extended keys arrive as 0 followed by the scan code). The only file that knows
// about termios.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "host/console.h"
#include "host/screen_renderer.h"

namespace seglisp::platform {
namespace {

// Host escape sequences and the scan codes of the PC keys they stand for.
struct KeyMapping {
  const char* sequence;
  uint8_t scan;
};
constexpr KeyMapping kKeys[] = {
    {"\x1b[A", 0x48}, {"\x1b[B", 0x50}, {"\x1b[C", 0x4D}, {"\x1b[D", 0x4B},
    {"\x1bOA", 0x48}, {"\x1bOB", 0x50}, {"\x1bOC", 0x4D}, {"\x1bOD", 0x4B},
    {"\x1b[H", 0x47}, {"\x1b[F", 0x4F}, {"\x1bOH", 0x47}, {"\x1bOF", 0x4F},
    {"\x1b[1~", 0x47}, {"\x1b[4~", 0x4F}, {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53},
    {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51}, {"\x1bOP", 0x3B}, {"\x1bOQ", 0x3C},
    {"\x1bOR", 0x3D}, {"\x1bOS", 0x3E}, {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40},
    {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42}, {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44},
};

// A change of the terminal's size sets the flag and wakes a wait for keys through the
// pipe (the signal may reach any thread).
volatile sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};
void on_resize(int) {
  g_resized = 1;
  if (g_wake[1] >= 0) {
    int saved = errno;
    ssize_t ignored = ::write(g_wake[1], "", 1);
    (void)ignored;
    errno = saved;
  }
}

class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_resize;
    sa.sa_flags = SA_RESTART;
    if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    sigaction(SIGWINCH, &sa, nullptr);
    read_size();
    if (tcgetattr(0, &m_saved) == 0) {
      termios raw = m_saved;
      raw.c_iflag &= ~(IXON | ICRNL | INLCR | ISTRIP);
      raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
      raw.c_oflag &= ~OPOST;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
      m_raw = true;
    }
  }
  ~TerminalConsole() override {
    signal(SIGWINCH, SIG_DFL);
    // A program may have hidden or reshaped the cursor: give the terminal its own back.
    for (char c : std::string("\x1b[?25h\x1b[0 q")) m_out.push_back(c);
    flush();
    if (m_raw) tcsetattr(0, TCSANOW, &m_saved);
  }
  bool key_pending() override {
    if (!m_keys.empty()) return true;
    fill(0);
    return !m_keys.empty();
  }
  int wait_key() override {
    flush();
    while (m_keys.empty()) {
      if (!fill(-1)) return -1;
    }
    int k = m_keys.front();
    m_keys.pop_front();
    return k;
  }
  void write_byte(uint8_t b) override {
    m_out.push_back(char(b));
    if (m_out.size() >= 4096) flush();
  }
  void flush() override {
    size_t done = 0;
    while (done < m_out.size()) {
      ssize_t n = ::write(1, m_out.data() + done, m_out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    m_written += done;
    m_out.clear();
  }
  bool is_terminal() const override { return true; }
  ScreenRenderer* renderer() override {
    if (g_resized) read_size();
    return &m_renderer;
  }
  uint64_t bytes_written() const override { return m_written + m_out.size(); }

 private:
  void read_size() {
    g_resized = 0;
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      m_renderer.set_host_size(ws.ws_row, ws.ws_col);
  }

  // Reads what the terminal has (waiting up to timeout_ms) and decodes it into keys.
  // Returns false at the end of input. A change of the terminal's size while waiting
  // redraws the screen from what the renderer last drew.
  bool fill(int timeout_ms) {
    pollfd p[2] = {{0, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int ready;
    for (;;) {
      ready = ::poll(p, g_wake[0] >= 0 ? 2 : 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (p[1].revents & POLLIN)) {
        char drain[16];
        while (::read(g_wake[0], drain, sizeof drain) > 0) {}
      }
      if (g_resized) {
        read_size();
        m_renderer.redraw();
        flush();
      }
      if (ready > 0 && !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      break;
    }
    if (ready <= 0) return timeout_ms == 0 || ready == 0;
    char buf[64];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return false;
    std::string in(buf, size_t(n));
    // A lone ESC may be the start of a sequence: give the rest a moment to arrive.
    if (in == "\x1b") {
      pollfd q{0, POLLIN, 0};
      if (::poll(&q, 1, 30) > 0) {
        ssize_t m = ::read(0, buf, sizeof buf);
        if (m > 0) in.append(buf, size_t(m));
      }
    }
    decode(in);
    return true;
  }
  void decode(const std::string& in) {
    size_t i = 0;
    while (i < in.size()) {
      bool matched = false;
      if (in[i] == '\x1b') {
        for (const auto& k : kKeys) {
          std::string s(k.sequence);
          if (in.compare(i, s.size(), s) == 0) {
            m_keys.push_back(0);
            m_keys.push_back(k.scan);
            i += s.size();
            matched = true;
            break;
          }
        }
      }
      if (matched) continue;
      uint8_t c = uint8_t(in[i++]);
      if (c == 0x7F) c = 0x08;  // the host's backspace key
      m_keys.push_back(c);
    }
  }

  termios m_saved{};
  bool m_raw = false;
  std::deque<int> m_keys;
  std::string m_out;
  uint64_t m_written = 0;
  ScreenRenderer m_renderer{m_out};
};

}  // namespace

std::unique_ptr<ConsoleBackend> make_terminal_console() {
  return std::make_unique<TerminalConsole>();
}

namespace {
std::unique_ptr<ConsoleBackend>& current() {
  static std::unique_ptr<ConsoleBackend> c;
  return c;
}
}  // namespace

void open_console(bool force_stream) {
  const char* term = std::getenv("TERM");
  bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  if (!force_stream && !dumb && isatty(0) && isatty(1))
    current() = make_terminal_console();
  else
    current() = make_stream_console();
}
void close_console() { current().reset(); }
void install_console(std::unique_ptr<ConsoleBackend> backend) { current() = std::move(backend); }
ConsoleBackend& console() {
  if (!current()) current() = make_stream_console();
  return *current();
}

}  // namespace seglisp::platform
