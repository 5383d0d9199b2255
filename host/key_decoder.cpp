// Decoding rules. A sequence starts with ESC and is either CSI (ESC [ parameters final)
// or SS3 (ESC O final). A complete sequence that names no PC key is dropped whole, so
// that no stray characters appear; a sequence cut short by a byte that cannot continue
// it is dropped up to that byte, which is then decoded afresh: no typed byte is lost
// and no key is invented. ESC followed by a letter, digit or a few others is the Alt
// key with it. Keys in the kitty keyboard protocol's form (CSI code ; modifiers u, the
// code a Unicode character or one of the protocol's numbers for keys without one) are
// the PC key the same key gives, Print Screen among them. Bytes from 0x80 are UTF-8 where they form a character, else Latin-1;
// either way they become the code page 437 byte of that character, when there is one.
#include "host/key_decoder.h"

#include "host/cp437.h"

namespace seglisp::host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxSequence = 32;  // longer without a final byte: garbage
constexpr size_t kMaxControlString = 4096;

// Modifier bits as the terminals encode them (parameter value - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// The scan codes of a key alone and with Shift, Ctrl or Alt (Shift leaves the grey
// keys and arrows unchanged on the PC).
struct ScanRow {
  uint8_t plain, shift, ctrl, alt;
};
enum Named { kUpKey, kDownKey, kRightKey, kLeftKey, kHomeKey, kEndKey, kPgUpKey, kPgDnKey,
             kInsKey, kDelKey, kF1Key };  // F1..F12 follow kF1Key
constexpr ScanRow kRows[] = {
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4D, 0x4D, 0x74, 0x9D},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
    // F1..F10, then F11 and F12 of the enhanced keyboard.
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

PcKey named_key(int key, int mods) {
  const ScanRow& r = kRows[key];
  if (mods & kCtrl) return extended_key(r.ctrl);
  if (mods & (kAlt | kMeta)) return extended_key(r.alt);
  if (mods & kShift) return extended_key(r.shift);
  return extended_key(r.plain);
}

// The PC scan code of Alt with the character, or 0.
uint8_t alt_scan(uint8_t c) {
  static constexpr char kTop[] = "qwertyuiop", kMiddle[] = "asdfghjkl", kBottom[] = "zxcvbnm";
  if (c >= 'A' && c <= 'Z') c = uint8_t(c + 0x20);
  for (int i = 0; kTop[i]; ++i) if (c == kTop[i]) return uint8_t(0x10 + i);
  for (int i = 0; kMiddle[i]; ++i) if (c == kMiddle[i]) return uint8_t(0x1E + i);
  for (int i = 0; kBottom[i]; ++i) if (c == kBottom[i]) return uint8_t(0x2C + i);
  if (c >= '1' && c <= '9') return uint8_t(0x78 + (c - '1'));
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    case 0x7F: case 0x08: return 0x0E;  // Alt-Backspace
    case '\r': return 0x1C;
    case '\t': return 0xA5;
    default: return 0;
  }
}

// A host control byte as the PC key. The host's Backspace key sends DEL and Ctrl-Backspace
// sends BS, the other way round from the PC, whose Backspace gives 0x08 and
// Ctrl-Backspace 0x7F. NUL (Ctrl-@, Ctrl-Space) is the PC's extended code 3.
PcKey ascii_key(uint8_t b) {
  if (b == 0x00) return extended_key(scan::kNul);
  if (b == 0x7F) return char_key(0x08);
  if (b == 0x08) return char_key(0x7F);
  return char_key(b);
}

// The no-break space is 0xFF in the code page, but 0xFF announces an extended key in
// the type-ahead ring: it is typed as a space.
void push_cp437(char32_t u, std::vector<PcKey>* out) {
  int b = unicode_to_cp437_upper(u);
  if (b == 0xFF) b = ' ';
  if (b >= 0) out->push_back(char_key(uint8_t(b)));
}

// The outcome of looking at the front of the held bytes.
struct Step {
  enum Kind { need_more, consumed, not_a_sequence } kind;
  size_t bytes = 0;
};

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// UTF-8 from held[0] (>= 0x80). Consumes the character, or its first byte as Latin-1.
Step decode_high(const std::string& held, bool final, std::vector<PcKey>* out) {
  uint8_t b = uint8_t(held[0]);
  size_t need = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
  auto as_latin1 = [&] {
    push_cp437(b, out);
    return Step{Step::consumed, 1};
  };
  if (need == 0) return as_latin1();
  for (size_t i = 1; i <= need; ++i) {
    if (i >= held.size()) return final ? as_latin1() : Step{Step::need_more};
    uint8_t c = uint8_t(held[i]);
    if (!is_continuation(c)) return as_latin1();
    // Overlong forms and surrogates are not characters.
    if (i == 1 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) ||
                   (b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90)))
      return as_latin1();
  }
  char32_t u = b & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
  for (size_t i = 1; i <= need; ++i) u = (u << 6) | (uint8_t(held[i]) & 0x3F);
  push_cp437(u, out);
  return Step{Step::consumed, need + 1};
}

// A key of the kitty keyboard protocol: a character's code or a key's own number.
void map_kitty_key(int code, int mods, std::vector<PcKey>* out) {
  mods &= kShift | kAlt | kCtrl | kMeta;  // not the lock keys' states
  const bool ctrl = mods & kCtrl, alt = mods & (kAlt | kMeta), shift = mods & kShift;
  // The keypad's keys without text, as the main keys.
  static constexpr int kPadKeys[] = {kLeftKey, kRightKey, kUpKey, kDownKey, kPgUpKey, kPgDnKey,
                                     kHomeKey, kEndKey, kInsKey, kDelKey};
  if (code >= 57399 && code <= 57415) {  // keypad 0..9 . / * - + Enter =
    static constexpr char kPad[] = "0123456789./*-+\r=";
    code = kPad[code - 57399];
  } else if (code >= 57417 && code <= 57426) {
    out->push_back(named_key(kPadKeys[code - 57417], mods));
    return;
  }
  if (code == 57361) {
    out->push_back(extended_key(scan::kPrintScreen));
    return;
  }
  if (code >= 57344 || code < 0) return;  // lock, modifier and media keys: no PC key
  if (code == 27) {
    out->push_back(char_key(kEsc));
    return;
  }
  if (code == 9 && (shift || ctrl)) {
    out->push_back(extended_key(ctrl ? 0x94 : 0x0F));  // Ctrl-Tab, Shift-Tab
    return;
  }
  if (code == 127) code = 0x7F;  // Backspace, as the host sends it
  if (ctrl) {
    int c = code >= 'a' && code <= 'z' ? code - 0x20 : code;
    if (c >= '@' && c <= '_') {
      if (c == '@') out->push_back(extended_key(scan::kNul));
      else out->push_back(char_key(uint8_t(c & 0x1F)));
      return;
    }
    if (c == ' ' || c == '2') { out->push_back(extended_key(scan::kNul)); return; }
    if (c == '6') { out->push_back(char_key(0x1E)); return; }
    if (c == '-') { out->push_back(char_key(0x1F)); return; }
    if (c == 0x7F) { out->push_back(char_key(0x7F)); return; }  // Ctrl-Backspace
    if (c == '\r') { out->push_back(char_key('\n')); return; }
    if (c < 0x80) return;  // no control code
  }
  if (alt && code < 0x80) {
    if (uint8_t a = alt_scan(uint8_t(code))) {
      out->push_back(extended_key(a));
      return;
    }
  }
  if (code < 0x80) {
    if (shift && code >= 'a' && code <= 'z') code -= 0x20;
    out->push_back(ascii_key(uint8_t(code)));
    return;
  }
  push_cp437(char32_t(code), out);
}

// What a complete sequence stands for. `params` are the numbers between the
// introducer and the final byte (missing ones are 0).
void map_sequence(char intro, bool linux_fkey, const std::vector<int>& params, char fin,
                  int extra_mods, std::vector<PcKey>* out) {
  int mods = extra_mods;
  auto modifier_at = [&](size_t i) {
    if (params.size() > i && params[i] > 1) mods |= params[i] - 1;
  };
  if (linux_fkey) {
    if (fin >= 'A' && fin <= 'E') out->push_back(named_key(kF1Key + (fin - 'A'), mods));
    return;
  }
  if (intro == 'O') {
    modifier_at(0);
    if (fin >= 'j' && fin <= 'y') {  // keypad in application mode
      static constexpr char kPad[] = "*+,-./0123456789";
      out->push_back(char_key(uint8_t(kPad[fin - 'j'])));
      return;
    }
    if (fin == 'M') { out->push_back(char_key('\r')); return; }
    if (fin == 'X') { out->push_back(char_key('=')); return; }
    if (fin >= 'a' && fin <= 'd') {  // rxvt: Ctrl with an arrow
      mods |= kCtrl;
      fin = char(fin - 0x20);
    }
  } else if (fin == '~' || fin == '^' || fin == '$' || fin == '@') {
    modifier_at(1);
    if (fin == '^' || fin == '@') mods |= kCtrl;
    if (fin == '$' || fin == '@') mods |= kShift;
    int n = params.empty() ? 0 : params[0];
    int key = -1;
    switch (n) {
      case 1: case 7: key = kHomeKey; break;
      case 2: key = kInsKey; break;
      case 3: key = kDelKey; break;
      case 4: case 8: key = kEndKey; break;
      case 5: key = kPgUpKey; break;
      case 6: key = kPgDnKey; break;
      case 11: case 12: case 13: case 14: case 15: key = kF1Key + (n - 11); break;
      case 17: case 18: case 19: case 20: case 21: key = kF1Key + 5 + (n - 17); break;
      case 23: case 24: key = kF1Key + 10 + (n - 23); break;
      default: break;
    }
    if (key >= 0) out->push_back(named_key(key, mods));
    return;
  } else {
    modifier_at(1);
    if (fin == 'u') {
      if (!params.empty()) map_kitty_key(params[0], mods, out);
      return;
    }
    if (fin == 'Z') { out->push_back(extended_key(0x0F)); return; }  // Shift-Tab
    if (fin >= 'a' && fin <= 'd') fin = char(fin - 0x20);  // rxvt: Shift with an arrow
  }
  switch (fin) {
    case 'A': out->push_back(named_key(kUpKey, mods)); break;
    case 'B': out->push_back(named_key(kDownKey, mods)); break;
    case 'C': out->push_back(named_key(kRightKey, mods)); break;
    case 'D': out->push_back(named_key(kLeftKey, mods)); break;
    case 'H': out->push_back(named_key(kHomeKey, mods)); break;
    case 'F': out->push_back(named_key(kEndKey, mods)); break;
    case 'P': case 'Q': case 'R': case 'S': out->push_back(named_key(kF1Key + (fin - 'P'), mods)); break;
    default: break;  // a sequence for no PC key
  }
}

// A CSI or SS3 sequence whose ESC is at held[s] and introducer at held[s + 1].
Step decode_sequence(const std::string& held, size_t s, bool final, int extra_mods,
                     std::vector<PcKey>* out) {
  char intro = held[s + 1];
  size_t i = s + 2;
  bool linux_fkey = intro == '[' && i < held.size() && held[i] == '[';
  if (linux_fkey) ++i;
  std::vector<int> params;
  bool private_marker = false, in_number = false, in_subparameter = false;
  for (;; ++i) {
    if (i >= held.size()) {
      if (!final) return Step{Step::need_more};
      // Only ESC [ or ESC O came: that is Alt with the character; anything longer is a
      // sequence cut short.
      if (i == s + 2) return Step{Step::not_a_sequence};
      return Step{Step::consumed, i - s};
    }
    if (i - s >= kMaxSequence) return Step{Step::consumed, i - s};
    uint8_t c = uint8_t(held[i]);
    if (linux_fkey) {
      if (c >= 0x40 && c <= 0x7E) {
        map_sequence(intro, true, params, char(c), extra_mods, out);
        return Step{Step::consumed, i + 1 - s};
      }
      return Step{Step::consumed, i - s};
    }
    if (c >= '0' && c <= '9' && in_subparameter) continue;  // not used
    if (c >= '0' && c <= '9') {
      if (!in_number) params.push_back(0);
      in_number = true;
      params.back() = params.back() * 10 + (c - '0');
      if (params.back() > 99999) params.back() = 99999;
      continue;
    }
    if (c == ';') {
      if (!in_number && !in_subparameter) params.push_back(0);
      in_number = in_subparameter = false;
      continue;
    }
    if (c == ':') {  // the parts after the first of a field (kitty: shifted keys, events)
      if (!in_number && !in_subparameter) params.push_back(0);
      in_number = false;
      in_subparameter = true;
      continue;
    }
    if (c >= 0x3C && c <= 0x3F) { private_marker = true; continue; }
    if (c == '$' && !params.empty()) {  // rxvt's Shift form ends here
      map_sequence(intro, false, params, '$', extra_mods, out);
      return Step{Step::consumed, i + 1 - s};
    }
    if (c >= 0x20 && c <= 0x2F) { private_marker = true; continue; }  // intermediates
    if (c >= 0x40 && c <= 0x7E) {
      if (!private_marker) map_sequence(intro, false, params, char(c), extra_mods, out);
      return Step{Step::consumed, i + 1 - s};
    }
    return Step{Step::consumed, i - s};  // a byte that cannot continue a sequence
  }
}

// A control string (DCS ESC P, OSC ESC ], PM ESC ^, APC ESC _: a terminal's answer to a
// query) runs to ST (ESC \) or BEL and is dropped whole. Cut short, it was typed: not
// a string at all.
Step decode_control_string(const std::string& held, bool final) {
  for (size_t i = 2; i < held.size(); ++i) {
    if (held[i] == '\a') return Step{Step::consumed, i + 1};
    if (held[i] == char(kEsc)) {
      if (i + 1 >= held.size()) break;
      if (held[i + 1] == '\\') return Step{Step::consumed, i + 2};
    }
  }
  if (final || held.size() > kMaxControlString) return Step{Step::not_a_sequence};
  return Step{Step::need_more};
}

// ESC at held[0].
Step decode_escape(const std::string& held, bool final, std::vector<PcKey>* out) {
  auto lone_escape = [&] {
    out->push_back(char_key(kEsc));
    return Step{Step::consumed, 1};
  };
  if (held.size() < 2) return final ? lone_escape() : Step{Step::need_more};
  uint8_t c = uint8_t(held[1]);
  if (c == '[' || c == 'O') {
    Step st = decode_sequence(held, 0, final, 0, out);
    if (st.kind != Step::not_a_sequence) return st;
  }
  if (c == 'P' || c == ']' || c == '^' || c == '_') {
    Step st = decode_control_string(held, final);
    if (st.kind != Step::not_a_sequence) return st;
  }
  if (c == kEsc && held.size() >= 3 && (held[2] == '[' || held[2] == 'O')) {
    // ESC in front of a sequence: the key with Alt (rxvt).
    std::vector<PcKey> keys;
    Step st = decode_sequence(held, 1, final, kAlt, &keys);
    if (st.kind == Step::need_more) return st;
    if (st.kind == Step::consumed && st.bytes > 2) {
      out->insert(out->end(), keys.begin(), keys.end());
      return Step{Step::consumed, st.bytes + 1};
    }
    return lone_escape();
  }
  if (c == kEsc && held.size() == 2 && !final) return Step{Step::need_more};
  if (uint8_t a = alt_scan(c)) {
    out->push_back(extended_key(a));
    return Step{Step::consumed, 2};
  }
  return lone_escape();
}

}  // namespace

void KeyDecoder::drain(bool final, std::vector<PcKey>* out) {
  while (!m_held.empty()) {
    uint8_t b = uint8_t(m_held[0]);
    Step st;
    if (b == kEsc) st = decode_escape(m_held, final, out);
    else if (b >= 0x80) st = decode_high(m_held, final, out);
    else st = Step{Step::consumed, 1}, out->push_back(ascii_key(b));
    if (st.kind == Step::need_more) return;
    m_held.erase(0, st.bytes);
  }
}

void KeyDecoder::feed(const uint8_t* bytes, size_t n, std::vector<PcKey>* out) {
  m_held.append(reinterpret_cast<const char*>(bytes), n);
  drain(false, out);
}

void KeyDecoder::expire(std::vector<PcKey>* out) { drain(true, out); }

}  // namespace seglisp::host
