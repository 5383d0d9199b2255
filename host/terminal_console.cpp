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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/key_decoder.h"
#include "host/picture_encoders.h"
#include "host/screen_renderer.h"
#include "host/exit_guard.h"
#include "host/terminal_query.h"

namespace seglisp::platform {
namespace {

// How long the bytes of one key may take to arrive: an ESC with nothing after it for
// this long is the ESC key itself, not the start of a sequence.
constexpr int kSequenceTimeoutMs = 40;
// How long the terminal may take to answer the start-up query (the answers usually
// come within a few milliseconds; a terminal that answers nothing costs this once).
constexpr int kQueryTimeoutMs = 300;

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

// The terminal's own mode and cursor, put back on every way out (also from a signal's
// path, so only async-signal-safe calls).
termios g_terminal_mode{};
// While a kitty image is shown, the command that deletes it (written from a signal's
// path too, so a fixed buffer).
char g_image_delete[64];
volatile sig_atomic_t g_image_delete_size = 0;
// The kitty keyboard protocol, when the terminal has it, reports the keys that have no
// legacy sequence (Print Screen); it is on while the console is open.
constexpr char kKeyboardOn[] = "\x1b[>1u", kKeyboardOff[] = "\x1b[<u";
volatile sig_atomic_t g_keyboard_on = 0;
void restore_terminal() {
  // The scrolling region goes too, with the cursor saved around it (setting it homes
  // the cursor).
  static const char kCursor[] = "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h\x1b[0 q";
  ssize_t ignored = ::write(1, kCursor, sizeof kCursor - 1);
  if (g_image_delete_size > 0) ignored = ::write(1, g_image_delete, size_t(g_image_delete_size));
  if (g_keyboard_on) ignored = ::write(1, kKeyboardOff, sizeof kKeyboardOff - 1);
  (void)ignored;
  tcsetattr(0, TCSANOW, &g_terminal_mode);
}

// What the terminal answered at start; asked once, however often the console is opened
// again (after each program run).
struct Asked {
  bool done = false;
  TerminalAbilities abilities;
};
Asked g_asked;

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
      g_terminal_mode = m_saved;
      host::add_restore(restore_terminal);
      termios raw = m_saved;
      raw.c_iflag &= ~(IXON | ICRNL | INLCR | ISTRIP);
      raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
      raw.c_oflag &= ~OPOST;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
      m_raw = true;
    }
    configure_pictures();
  }
  ~TerminalConsole() override {
    signal(SIGWINCH, SIG_DFL);
    // A program may have hidden or reshaped the cursor: give the terminal its own back.
    for (char c : std::string("\x1b[?25h\x1b[0 q")) m_out.push_back(c);
    if (g_keyboard_on) m_out += kKeyboardOff;
    g_keyboard_on = 0;
    flush();
    if (m_raw) {
      host::remove_restore(restore_terminal);
      tcsetattr(0, TCSANOW, &m_saved);
    }
  }
  // While output goes on the kernel asks at every line; the terminal is looked at once
  // a millisecond at most, which keeps a typed ESC prompt and output fast. The coarse
  // clock (a few milliseconds' resolution) costs a memory read where the precise one
  // costs tens of nanoseconds, at every line.
  bool key_pending() override {
    if (!m_keys.empty()) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (ms == m_last_look_ms) return false;
    m_last_look_ms = ms;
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
  bool wait_for_key(int timeout_ms) override {
    flush();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (m_keys.empty()) {
      const long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return false;
      if (!fill(int(left))) return true;
      if (host::termination_signal()) return true;
    }
    return true;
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
      if (n <= 0) {
        if (n < 0 && errno == EPIPE) host::request_termination(SIGPIPE);
        else note_console_output_lost();
        break;
      }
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
  bool take_pending_key(bool (*matches)(uint8_t)) override {
    fill(0);
    for (size_t i = 0; i < m_keys.size(); ++i) {
      if (m_keys[i] == 0) {  // an extended key: 0 and its scan code
        ++i;
        continue;
      }
      if (matches(uint8_t(m_keys[i]))) {
        m_keys.erase(m_keys.begin() + long(i));
        return true;
      }
    }
    return false;
  }
  int peek_key() override {
    if (m_keys.empty()) fill(0);
    return m_keys.empty() ? -1 : m_keys.front();
  }
  void discard_pending_keys() override {
    while (fill(0) && !m_keys.empty()) m_keys.clear();
    m_keys.clear();
  }

 private:
  // Chooses how pictures are drawn, from the command line's choice and the terminal's
  // answers; bytes typed while it answered are keys.
  void configure_pictures() {
    const PictureProtocol choice = picture_protocol_choice();
    PictureOutput o;
    if (choice != PictureProtocol::blocks && m_raw && !g_asked.done) {
      g_asked.done = true;
      const char* term = std::getenv("TERM");
      const bool linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
      std::string typed;
      g_asked.abilities = query_terminal(0, 1, !linux_console, kQueryTimeoutMs, typed);
      std::vector<host::PcKey> keys;
      m_decoder.feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), &keys);
      if (m_decoder.pending()) m_held_since = Clock::now();
      push(keys);
    }
    const TerminalAbilities& a = g_asked.abilities;
    if (choice == PictureProtocol::automatic)
      o.protocol = a.kitty ? PictureProtocol::kitty : a.sixel ? PictureProtocol::sixel : PictureProtocol::blocks;
    else
      o.protocol = choice;
    o.cell_width = a.cell_width;
    o.cell_height = a.cell_height;
    winsize ws{};
    if ((o.cell_width == 0 || o.cell_height == 0) && a.screen_width > 0 && a.screen_height > 0 &&
        ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      o.cell_width = a.screen_width / ws.ws_col;
      o.cell_height = a.screen_height / ws.ws_row;
    }
    m_renderer.set_picture_output(o);
    if (a.keyboard_protocol) {
      m_out += kKeyboardOn;
      g_keyboard_on = 1;
    }
    if (o.protocol == PictureProtocol::kitty) {
      const std::string d = kitty_delete(ScreenRenderer::kImageId);
      std::memcpy(g_image_delete, d.data(), std::min(d.size(), sizeof g_image_delete));
      g_image_delete_size = sig_atomic_t(std::min(d.size(), sizeof g_image_delete));
    }
  }

  void read_size() {
    g_resized = 0;
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      m_renderer.set_host_size(ws.ws_row, ws.ws_col);
      // A terminal that gives its pixels with its size: the cells' size after a change
      // of the font, for the images.
      PictureOutput o = m_renderer.picture_output();
      if (o.protocol != PictureProtocol::blocks && ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
        o.cell_width = ws.ws_xpixel / ws.ws_col;
        o.cell_height = ws.ws_ypixel / ws.ws_row;
        m_renderer.set_picture_output(o);
      }
    }
  }

  // Waits up to timeout_ms for a byte of input: 1 when one came, 0 when none did, -1 on
  // an error, kTerminate when the program is asked to end. A change of the terminal's
  // size while waiting redraws the screen from what the renderer last drew.
  static constexpr int kTerminate = -2;
  int wait_for_input(int timeout_ms) {
    pollfd p[3] = {{0, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {host::termination_wake_fd(), POLLIN, 0}};
    for (;;) {
      int ready = ::poll(p, 3, timeout_ms);
      if (ready > 0 && (p[2].revents & POLLIN)) return kTerminate;
      if (ready > 0 && (p[1].revents & POLLIN)) {
        char drain[16];
        while (::read(g_wake[0], drain, sizeof drain) > 0) {}
      }
      if (g_resized) {
        read_size();
        m_renderer.redraw();
        flush();
      }
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      return ready > 0 ? 1 : ready;
    }
  }

  // Reads what the terminal has, waiting up to timeout_ms (-1: until a byte comes), and
  // decodes it into keys. Bytes that may begin a longer sequence wait for the rest,
  // at most kSequenceTimeoutMs after they came. Returns false at the end of input.
  bool fill(int timeout_ms) {
    if (m_decoder.pending()) {
      int left = kSequenceTimeoutMs - int(elapsed_ms(m_held_since));
      if (timeout_ms < 0 || timeout_ms > left) timeout_ms = left < 0 ? 0 : left;
    }
    int ready = wait_for_input(timeout_ms);
    // Asked to end the program: a waiting kernel sees the request at once.
    if (ready == kTerminate) return false;
    if (ready > 0) {
      uint8_t buf[256];
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) {
        expire();
        return !m_keys.empty();
      }
      bool was_pending = m_decoder.pending();
      std::vector<host::PcKey> keys;
      m_decoder.feed(buf, size_t(n), &keys);
      push(keys);
      if (m_decoder.pending() && !was_pending) m_held_since = Clock::now();
      return true;
    }
    if (m_decoder.pending() && elapsed_ms(m_held_since) >= kSequenceTimeoutMs) expire();
    return ready == 0 || errno == EINTR;
  }
  void expire() {
    std::vector<host::PcKey> keys;
    m_decoder.expire(&keys);
    push(keys);
  }
  void push(const std::vector<host::PcKey>& keys) {
    for (host::PcKey k : keys) {
      if (k.extended && k.code == kF12Scan && screen_key_hook()) {
        screen_key_hook()();
        continue;
      }
      if (k.extended && k.code == host::scan::kPrintScreen) {  // the host's key alone
        if (screen_key_hook()) screen_key_hook()();
        continue;
      }
      if (k.extended) m_keys.push_back(0);
      m_keys.push_back(k.code);
    }
  }
  using Clock = std::chrono::steady_clock;
  static long elapsed_ms(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
  }

  static constexpr uint8_t kF12Scan = 0x86;
  host::KeyDecoder m_decoder;
  Clock::time_point m_held_since{};
  int64_t m_last_look_ms = -1;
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

namespace seglisp::platform {
namespace {
void (*g_screen_key_hook)() = nullptr;
}
void set_screen_key_hook(void (*hook)()) { g_screen_key_hook = hook; }
void (*screen_key_hook())() { return g_screen_key_hook; }
}  // namespace seglisp::platform
