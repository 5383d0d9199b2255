// The start-up query of the terminal and the reading of its replies.
#include "host/terminal_query.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace seglisp::platform {

namespace {

// Sends the terminal one string of escape sequences and sorts the bytes that come back into
// replies and typed keys. query_terminal feeds each read to a QueryReplies, whose scan brings the
// next ESC to the front of the held bytes and lets take_reply judge the sequence there. Recognised
// replies are removed and may set abilities; other bytes pass on as typed, in order. Reading ends
// with the device attributes, the deadline, the end of input or an error, and finish must then run
// before typed() is taken, as an unfinished sequence may still be held.
constexpr char kEsc = '\x1b';
constexpr size_t kLongestReply = 256;  // a longer unfinished sequence is no reply
PictureProtocol g_choice = PictureProtocol::automatic;

// The numbers of a CSI parameter string ("62;4;22"); missing ones are 0.
std::vector<unsigned> numbers(const std::string& s) {
  // Starting with one 0 keeps out.back() and the caller's n[0] valid: "" gives {0}.
  std::vector<unsigned> out(1, 0);
  for (char c : s) {
    // Digits are added only while the number is below 100000, so it stays at or under 999999 and
    // cannot overflow.
    if (c == ';') out.push_back(0);
    else if (c >= '0' && c <= '9' && out.back() < 100000) out.back() = out.back() * 10 + unsigned(c - '0');
  }
  return out;
}

}  // namespace

// On an unknown word `out` keeps its value.
bool parse_picture_protocol(const std::string& word, PictureProtocol& out) {
  if (word == "auto") out = PictureProtocol::automatic;
  else if (word == "blocks") out = PictureProtocol::blocks;
  else if (word == "sixel") out = PictureProtocol::sixel;
  else if (word == "kitty") out = PictureProtocol::kitty;
  else return false;
  return true;
}

void set_picture_protocol_choice(PictureProtocol p) { g_choice = p; }
PictureProtocol picture_protocol_choice() { return g_choice; }

std::string terminal_query(bool kitty) {
  std::string q;
  // A 1x1 query image: a terminal with the protocol answers, and keeps nothing (a=q).
  if (kitty) q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  q += "\x1b[14t\x1b[16t";  // the text area's and a cell's size in pixels
  q += "\x1b[?u";           // the keyboard protocol's flags
  q += "\x1b[c";            // the device attributes, last
  return q;
}

// Needs an ESC at the front of m_held and removes nothing itself: scan erases the length returned.
// A reply split between reads is parsed again from its start.
long QueryReplies::take_reply() {
  const std::string& h = m_held;
  if (h.size() < 2) return -1;
  if (h[1] == '[') {
    size_t i = 2;
    while (i < h.size() && uint8_t(h[i]) >= 0x20 && uint8_t(h[i]) <= 0x3F) ++i;
    if (i >= h.size()) return i >= kLongestReply ? 0 : -1;
    const char final = h[i];
    const bool is_private = h[2] == '?';
    // For ESC "[?62;4c" i is 7, so the parameters are "62;4" and the length returned is 8.
    const std::string params = h.substr(is_private ? 3 : 2, i - (is_private ? 3 : 2));
    const std::vector<unsigned> n = numbers(params);
    if (is_private && final == 'c') {
      m_abilities.answered = true;
      // The first number is skipped, so only a 4 after it means sixel.
      for (size_t k = 1; k < n.size(); ++k)
        if (n[k] == 4) m_abilities.sixel = true;
      return long(i + 1);
    }
    if (is_private && final == 'u') {
      m_abilities.keyboard_protocol = true;
      return long(i + 1);
    }
    // Height comes before width: "4;600;800" is 800 wide. The size check guards n[1] and n[2].
    if (!is_private && final == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
      if (n[0] == 4) {
        m_abilities.screen_height = n[1];
        m_abilities.screen_width = n[2];
      } else {
        m_abilities.cell_height = n[1];
        m_abilities.cell_width = n[2];
      }
      return long(i + 1);
    }
    // Other sequences, such as an arrow key's ESC "[A", count as typed.
    return 0;
  }
  if (h[1] == '_') {
    const size_t end = h.find("\x1b\\", 2);
    if (end == std::string::npos) return h.size() >= kLongestReply ? 0 : -1;
    const std::string body = h.substr(2, end - 2);
    if (body.empty() || body[0] != 'G') return 0;
    const size_t semicolon = body.find(';');
    const std::string keys = body.substr(1, semicolon == std::string::npos ? std::string::npos : semicolon - 1);
    // An answer other than OK is still consumed below, but leaves kitty false.
    if (keys.find("i=31") != std::string::npos && semicolon != std::string::npos &&
        body.compare(semicolon + 1, 2, "OK") == 0)
      m_abilities.kitty = true;
    return long(end + 2);
  }
  return 0;
}

void QueryReplies::scan() {
  while (!m_held.empty()) {
    if (m_abilities.answered) {  // the last reply came: what follows was typed
      m_typed += m_held;
      m_held.clear();
      return;
    }
    const size_t esc = m_held.find(kEsc);
    if (esc != 0) {
      const size_t n = esc == std::string::npos ? m_held.size() : esc;
      m_typed.append(m_held, 0, n);
      m_held.erase(0, n);
      continue;
    }
    const long taken = take_reply();
    // The held bytes stay for the next feed; a lone Escape key waits here too, until finish
    // releases it.
    if (taken < 0) return;
    if (taken == 0) {
      // Typed: the ESC goes on as typed and the bytes after it are looked at afresh.
      m_typed += kEsc;
      m_held.erase(0, 1);
      continue;
    }
    m_held.erase(0, size_t(taken));
  }
}

void QueryReplies::feed(const char* bytes, size_t n) {
  m_held.append(bytes, n);
  scan();
}

void QueryReplies::finish() {
  m_typed += m_held;
  m_held.clear();
}

TerminalAbilities query_terminal(int in, int out, bool kitty, int timeout_ms, std::string& typed) {
  QueryReplies replies;
  const std::string q = terminal_query(kitty);
  size_t done = 0;
  while (done < q.size()) {
    ssize_t n = ::write(out, q.data() + done, q.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    done += size_t(n);
  }
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so neither steady typing nor interrupted calls lengthen the wait.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!replies.complete()) {
    const long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{in, POLLIN, 0};
    int ready = ::poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    replies.feed(buf, size_t(n));
  }
  replies.finish();
  typed = replies.typed();
  TerminalAbilities a = replies.abilities();
  // Many terminals give their size in pixels with the size in cells.
  winsize ws{};
  if (ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel > 0 &&
      ws.ws_ypixel > 0) {
    // Sizes the terminal reported itself take precedence; these only fill gaps.
    if (a.screen_width == 0) {
      a.screen_width = ws.ws_xpixel;
      a.screen_height = ws.ws_ypixel;
    }
    if (a.cell_width == 0) {
      // Whole pixels, rounded down: 805 pixels over 80 columns give 10.
      a.cell_width = ws.ws_xpixel / ws.ws_col;
      a.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  }
  return a;
}

}  // namespace seglisp::platform
