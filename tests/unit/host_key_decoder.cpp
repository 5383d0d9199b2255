// The host key decoder over a table of byte sequences: each is fed whole and byte by
// byte (a sequence split across reads must decode the same), then the decoder is told
// that no more bytes come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/key_decoder.h"

namespace seglisp::host {
namespace {

// Turns a key list into text, so that a failed comparison prints something legible. Up arrow
// becomes [48], while the letter a becomes 61 and a space; the brackets keep an extended code
// distinct from a character with the same number.
std::string describe(const std::vector<PcKey>& keys) {
  std::string s;
  char buf[16];
  for (PcKey k : keys) {
    std::snprintf(buf, sizeof buf, k.extended ? "[%02X]" : "%02X ", k.code);
    s += buf;
  }
  return s;
}

// Hands the whole input to a new decoder in a single call. The call to expire must come before the
// result is read: a lone ESC gives no key until then, as the timeout test below shows. Afterwards
// nothing may be left pending.
std::vector<PcKey> decode_whole(const std::string& bytes) {
  KeyDecoder d;
  std::vector<PcKey> out;
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out);
  d.expire(&out);
  EXPECT_FALSE(d.pending());
  return out;
}

// The same input with one feed per byte, so the decoder has to carry a half-read sequence over
// from call to call. expire comes after the loop and not inside it; called between bytes, it would
// end ESC [ A at its ESC.
std::vector<PcKey> decode_bytewise(const std::string& bytes) {
  KeyDecoder d;
  std::vector<PcKey> out;
  for (char c : bytes) {
    // The copy gives feed an address to read from and makes the byte unsigned, as char may be
    // signed and the table has bytes such as E9h.
    uint8_t b = uint8_t(c);
    d.feed(&b, 1, &out);
  }
  d.expire(&out);
  return out;
}

// Short spellings for the table below. The kinds can share a number: E(0x03) is what NUL gives,
// C(0x03) is Ctrl-C.
PcKey E(uint8_t scan) { return extended_key(scan); }
PcKey C(uint8_t c) { return char_key(c); }

struct Case {
  const char* what;
  // A std::string and not a C string, because the NUL case holds a zero byte and has to state its
  // length of 1.
  std::string bytes;
  std::vector<PcKey> keys;
};

// The table is built on the first call and shared by reference afterwards. Where a hex digit
// follows an escape, the literal is split: "\x1b" "a" is ESC and the letter a, whereas "\x1ba"
// would be read as one escape, 1BAh. Keep the split when adding rows.
const std::vector<Case>& cases() {
  static const std::vector<Case> k = {
      {"plain text", "ab(", {C('a'), C('b'), C('(')}},
      {"host Backspace is the PC Backspace", "\x7f", {C(0x08)}},
      {"host Ctrl-Backspace is the PC DEL", "\x08", {C(0x7F)}},
      {"NUL is extended code 3", std::string("\0", 1), {E(0x03)}},
      {"control keys pass", "\x01\x11\x19\r", {C(1), C(0x11), C(0x19), C('\r')}},
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {E(0x48), E(0x50), E(0x4D), E(0x4B)}},
      {"application-mode arrows", "\x1bOA\x1bOD", {E(0x48), E(0x4B)}},
      {"Home and End, three ways", "\x1b[H\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {E(0x47), E(0x4F), E(0x47), E(0x4F), E(0x47), E(0x4F)}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {E(0x52), E(0x53), E(0x49), E(0x51)}},
      {"F1-F4 by SS3 and VT-220", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[14~",
       {E(0x3B), E(0x3C), E(0x3D), E(0x3E), E(0x3B), E(0x3E)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {E(0x3F), E(0x40), E(0x41), E(0x42), E(0x43), E(0x44), E(0x85), E(0x86)}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {E(0x3B), E(0x3F)}},
      {"Ctrl-arrows, xterm", "\x1b[1;5D\x1b[1;5C", {E(0x73), E(0x74)}},
      {"Ctrl-arrows, rxvt", "\x1bOd\x1bOc", {E(0x73), E(0x74)}},
      {"Shift-arrows are arrows", "\x1b[1;2D\x1b[c", {E(0x4B), E(0x4D)}},
      {"Alt-arrows and Ctrl-Home", "\x1b[1;3A\x1b[1;5H", {E(0x98), E(0x77)}},
      {"modified F keys", "\x1b[1;2P\x1b[15;5~\x1b[1;3S", {E(0x54), E(0x62), E(0x6B)}},
      {"rxvt Ctrl-Del and Shift-Ins", "\x1b[3^\x1b[2$", {E(0x93), E(0x52)}},
      {"ESC before a sequence is Alt", "\x1b\x1b[D", {E(0x9B)}},
      {"Shift-Tab", "\x1b[Z", {E(0x0F)}},
      {"Alt-letters and digits", "\x1b" "a\x1bZ\x1b" "1\x1b" "0", {E(0x1E), E(0x2C), E(0x78), E(0x81)}},
      {"keypad in application mode", "\x1bOp\x1bOk\x1bOM", {C('0'), C('+'), C('\r')}},
      // The kitty keyboard protocol's form.
      {"kitty: ESC, Ctrl and Alt keys", "\x1b[27u\x1b[99;5u\x1b[97;3u\x1b[91;5u\x1b[32;5u",
       {C(0x1B), C(0x03), E(0x1E), C(0x1B), E(0x03)}},
      {"kitty: Print Screen, with modifiers and an event part too", "\x1b[57361u\x1b[57361;2u\x1b[57361;1:1u",
       {E(0xB7), E(0xB7), E(0xB7)}},
      {"kitty: Ctrl-Backspace, Alt-Enter, Shift- and Ctrl-Tab, Ctrl-Enter",
       "\x1b[127;5u\x1b[13;3u\x1b[9;2u\x1b[9;5u\x1b[13;5u",
       {C(0x7F), E(0x1C), E(0x0F), E(0x94), C(0x0A)}},
      {"kitty: keypad digits, keypad arrows, Ctrl-Shift-letter", "\x1b[57400u\x1b[57419u\x1b[57417;5u\x1b[97;6u",
       {C('1'), E(0x48), E(0x73), C(0x01)}},
      {"kitty: lock and modifier keys give nothing", "\x1b[57358u\x1b[57441;2ux", {C('x')}},
      {"kitty: a character beyond ASCII", "\x1b[233;1u", {C(0x82)}},
      {"a lone ESC", "\x1b", {C(0x1B)}},
      {"two ESCs", "\x1b\x1b", {C(0x1B), C(0x1B)}},
      {"ESC then a key with no Alt form", "\x1b!", {C(0x1B), C('!')}},
      {"ESC [ alone is Alt-[", "\x1b[", {E(0x1A)}},
      {"UTF-8 to code page 437", "\xc3\xa9\xe2\x94\x80\xc2\xa0", {C(0x82), C(0xC4), C(' ')}},
      {"Latin-1 bytes to code page 437", "\xe9x\xfc", {C(0x82), C('x'), C(0x81)}},
      {"a character code page 437 lacks", "\xe2\x82\xac" "a", {C('a')}},
      // Garbage and truncation: nothing invented, nothing after it lost.
      {"unknown complete sequence dropped", "\x1b[99~x\x1b[200~y\x1b[?1;2cz",
       {C('x'), C('y'), C('z')}},
      {"truncated CSI at the end", "q\x1b[1;5", {C('q')}},
      {"a terminal's answers dropped", "\x1b_Gi=1;OK\x1b\\a\x1bP1+r544e\x1b\\b\x1b]11;rgb:0/0/0\a",
       {C('a'), C('b')}},
      {"ESC P typed is Alt-P", "\x1bPx", {E(0x19), C('x')}},
      {"CSI cut by a control key", "\x1b[1\x03k", {C(0x03), C('k')}},
      {"CSI cut by a new sequence", "\x1b[2\x1b[A", {E(0x48)}},
      {"over-long sequence", "\x1b[" + std::string(40, '1') + "~w", {C('1'), C('1'), C('1'),
       C('1'), C('1'), C('1'), C('1'), C('1'), C('1'), C('1'), C('~'), C('w')}},
      {"truncated UTF-8 at the end, as Latin-1", "\xe2\x94", {C(0x83)}},
      {"broken UTF-8 then ASCII", "\xc3(", {C('(')}},
      {"overlong UTF-8 as Latin-1", "\xc0\xa1", {C(0xAD)}},
  };
  return k;
}

// Both ways of feeding are held to the same expected keys, so a result that depends on where the
// input was cut fails even if the other one is right. The row's text names the failing case.
TEST(KeyDecoderTest, decodes_every_case_fed_whole_and_byte_by_byte) {
  for (const Case& c : cases()) {
    EXPECT_EQ(describe(decode_whole(c.bytes)), describe(c.keys)) << c.what;
    EXPECT_EQ(describe(decode_bytewise(c.bytes)), describe(c.keys)) << c.what << " (bytewise)";
  }
}

// Follows one decoder through Ctrl-Right, ESC [ 1 ; 5 C, cut into three parts. No key may come out
// and pending must stay true until the final C arrives.
TEST(KeyDecoderTest, holds_a_sequence_start_until_the_rest_or_the_timeout) {
  KeyDecoder d;
  std::vector<PcKey> out;
  // The length is given by hand so that the literal's closing zero stays out; fed as well, it
  // would count as a NUL key.
  d.feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, &out);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(out.empty());
  d.feed(reinterpret_cast<const uint8_t*>("[1;"), 3, &out);
  EXPECT_TRUE(d.pending());
  d.feed(reinterpret_cast<const uint8_t*>("5C"), 2, &out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(out), describe({E(0x74)}));
  // The same decoder is used again, which shows that a finished sequence leaves nothing behind.
  // out is not cleared, so the last check expects the earlier 74h followed by the plain ESC that
  // expire releases.
  d.feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, &out);
  d.expire(&out);
  EXPECT_EQ(describe(out), describe({E(0x74), C(0x1B)}));
}

// Going to Unicode and back must return the same byte for 80h to FFh, so no two of these bytes may
// share a Unicode character. The counter is an int because a uint8_t could never reach the limit
// 100h.
TEST(Cp437Test, maps_both_ways_for_the_upper_half) {
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(unicode_to_cp437_upper(cp437_to_unicode(uint8_t(b))), b);
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(cp437_to_unicode('A'), U'A');
  // The reverse lookup covers the upper half alone: a letter below 80h gives -1, not its own code.
  EXPECT_EQ(unicode_to_cp437_upper(U'A'), -1);
}

}  // namespace
}  // namespace seglisp::host
