// Terminal graphics: the replies to the start-up query picked out of the keyboard's
// bytes, and the sixel and kitty encodings, decoded here again.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/picture_encoders.h"
#include "host/terminal_query.h"

namespace seglisp::platform {
namespace {

// One row: the bytes as read, the abilities expected from them, and what must be left over as
// typing.
struct ReplyCase {
  const char* name;
  std::vector<std::string> pieces;  // as the reads deliver them
  // The rows that expect answered contain an attributes reply, ESC [ ? ... c. Sixel is its number
  // 4, but not in first place: 62;4;22 has it, 4;6 does not.
  bool answered, sixel, kitty;
  // The size replies give height before width: 6;16;8 means cells 8 wide and 16 high, and
  // 4;400;640 a screen of 640 by 400. Zero stands for a size that was not reported.
  unsigned cell_w, cell_h, screen_w, screen_h;
  std::string typed;
  // Has a default so that rows without the keyboard protocol's reply can leave it out.
  bool keyboard = false;
};

TEST(TerminalQuery, RepliesAreTakenOutOfTheKeys) {
  const ReplyCase cases[] = {
      {"sixel in the attributes", {"\x1b[?62;4;22c"}, true, true, false, 0, 0, 0, 0, ""},
      {"no sixel (4 only as the class)", {"\x1b[?4;6c"}, true, false, false, 0, 0, 0, 0, ""},
      {"kitty and sizes",
       {"\x1b_Gi=31;OK\x1b\\\x1b[4;400;640t\x1b[6;16;8t\x1b[?62;22c"},
       true, false, true, 8, 16, 640, 400, ""},
      {"kitty refusing", {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?1;2c"}, true, false, false, 0, 0, 0, 0, ""},
      {"split anywhere", {"\x1b", "[6;1", "6;8t\x1b_Gi=3", "1;OK\x1b", "\\\x1b[?62;", "4c"},
       true, true, true, 8, 16, 0, 0, ""},
      {"typed among the replies", {"ab\x1b[6;16;8tc\x1b[A\x1b[?1;2cd\x1b[14t"},
       true, false, false, 8, 16, 0, 0, "abc\x1b[Ad\x1b[14t"},
      {"no answer: a lone ESC and an unfinished sequence are typed", {"x\x1b", "[1"},
       false, false, false, 0, 0, 0, 0, "x\x1b[1"},
      {"the keyboard protocol's flags", {"\x1b[?1u\x1b[?62c"}, true, false, false, 0, 0, 0, 0, "", true},
      {"other application commands are typed", {"\x1b_Zq\x1b\\\x1b[?62c"}, true, false, false, 0, 0, 0, 0,
       "\x1b_Zq\x1b\\"},
  };
  for (const ReplyCase& c : cases) {
    QueryReplies r;
    for (const std::string& p : c.pieces) r.feed(p.data(), p.size());
    // Must follow the last piece: an unfinished start such as ESC [ 1 might still become a reply,
    // and here it has to be given back as typed.
    r.finish();
    const TerminalAbilities& a = r.abilities();
    EXPECT_EQ(a.answered, c.answered) << c.name;
    EXPECT_EQ(a.sixel, c.sixel) << c.name;
    EXPECT_EQ(a.kitty, c.kitty) << c.name;
    EXPECT_EQ(a.cell_width, c.cell_w) << c.name;
    EXPECT_EQ(a.cell_height, c.cell_h) << c.name;
    EXPECT_EQ(a.screen_width, c.screen_w) << c.name;
    EXPECT_EQ(a.screen_height, c.screen_h) << c.name;
    EXPECT_EQ(r.typed(), c.typed) << c.name;
    EXPECT_EQ(a.keyboard_protocol, c.keyboard) << c.name;
  }
}

// A sixel image decoded: the palette registers and the pixels they paint.
struct Decoded {
  unsigned width = 0, height = 0;
  std::map<unsigned, uint32_t> colours;
  // A pixel no sixel has painted has no entry, so the tests can tell a gap from black.
  std::map<std::pair<unsigned, unsigned>, unsigned> pixels;  // (x, y) -> register
};

// A small reader for the sixel form, independent of the encoder. It takes the size from the raster
// attributes, then walks the data with one current register and one position, x and the top row y
// of the band.
Decoded decode_sixel(const std::string& s) {
  Decoded d;
  // rfind with position 0 tests for a prefix: the result is 0 just when the string starts with ESC
  // P.
  EXPECT_EQ(s.rfind("\x1bP", 0), 0u);
  size_t i = s.find('q') + 1;
  EXPECT_EQ(std::sscanf(s.c_str() + i, "\"1;1;%u;%u", &d.width, &d.height), 2);
  while (i < s.size() && s[i] != '#') ++i;
  unsigned reg = 0, x = 0, y = 0;
  // Reads digits from i and leaves i on the first byte after them; without digits the result is 0.
  auto number = [&] {
    unsigned n = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i]))) n = n * 10 + unsigned(s[i++] - '0');
    return n;
  };
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '#') {
      ++i;
      reg = number();
      // A semicolon after the register number makes this a colour definition, otherwise it merely
      // selects the register. Either way reg is now the current one.
      if (s[i] == ';') {
        ++i;
        // Colour system 2 is RGB, with components in percent.
        EXPECT_EQ(number(), 2u);
        unsigned rgb[3];
        for (unsigned& v : rgb) {
          ++i;
          // Percent back to a byte, rounded down: 67 gives 67 * 255 / 100 = 170, which is AAh.
          v = number() * 255 / 100;
        }
        d.colours[reg] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
      }
      continue;
    }
    // A data character paints one column unless a count such as !9 stands before it.
    unsigned count = 1;
    if (c == '!') {
      ++i;
      count = number();
    }
    const char code = s[i++];
    // $ goes back to the left edge of the same band, so that another colour can be laid over it; -
    // starts the next band, six rows down. Other characters, less 3Fh, hold six pixels, with bit 0
    // at the top.
    if (code == '$') x = 0;
    else if (code == '-') x = 0, y += 6;
    else
      for (unsigned k = 0; k < count; ++k, ++x)
        for (unsigned b = 0; b < 6; ++b)
          if ((code - 0x3F) >> b & 1) d.pixels[{x, y + b}] = reg;
  }
  return d;
}

TEST(PictureEncoders, SixelImageDecodesToThePicture) {
  // 13 x 8: a red frame, a white run of 9 (counted), a blue dot, the rest black; the
  // second band is two rows high.
  const unsigned w = 13, h = 8;
  std::vector<uint8_t> rgb(w * h * 3, 0);
  auto set = [&](unsigned x, unsigned y, uint32_t c) {
    rgb[(y * w + x) * 3] = uint8_t(c >> 16);
    rgb[(y * w + x) * 3 + 1] = uint8_t(c >> 8);
    rgb[(y * w + x) * 3 + 2] = uint8_t(c);
  };
  for (unsigned x = 0; x < w; ++x) set(x, 0, 0xAA0000), set(x, h - 1, 0xAA0000);
  for (unsigned y = 0; y < h; ++y) set(0, y, 0xAA0000), set(w - 1, y, 0xAA0000);
  for (unsigned x = 2; x < 11; ++x) set(x, 3, 0xFFFFFF);
  set(6, 6, 0x0000FF);
  const IndexedPicture p = index_picture(rgb.data(), w, h);
  // Black, red, white and blue.
  ASSERT_EQ(p.palette.size(), 4u);
  const std::string s = sixel_image(p, 0, h);
  // The white run covers x = 2 to 10 in a single row, nine equal sixels, so it has to appear as a
  // counted repeat.
  EXPECT_NE(s.find("!9"), std::string::npos) << s;
  const Decoded d = decode_sixel(s);
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const uint8_t* q = &rgb[(y * w + x) * 3];
      auto it = d.pixels.find({x, y});
      // Black must be painted too, not left to the terminal's background.
      ASSERT_NE(it, d.pixels.end()) << x << "," << y;
      const uint32_t got = d.colours.at(it->second);
      // One percent is about 2.5 steps of a byte, so the way through percent cannot return each
      // value exactly.
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(int(got >> (16 - 8 * k) & 0xFF), q[k], 3) << x << "," << y;
    }
  // Nothing is painted below the image's last row.
  for (const auto& [xy, reg] : d.pixels) EXPECT_LT(xy.second, h);
  // Rows 3..7 alone: the image of those rows, its own height.
  const Decoded part = decode_sixel(sixel_image(p, 3, 5));
  EXPECT_EQ(part.height, 5u);
  // Rows are counted from the start of the part: picture row 3 is now row 0, and the blue dot's
  // row 6 is row 3.
  EXPECT_EQ(part.colours.at(part.pixels.at({2, 0})), 0xFFFFFFu);
  EXPECT_EQ(part.colours.at(part.pixels.at({6, 3})), 0x0000FFu);
}

TEST(PictureEncoders, ScalingTakesTheNearestPixelAndPalettesStayWithin256) {
  // 300 greys on one row: the first 256 get their own entries, the rest the nearest.
  std::vector<uint8_t> rgb;
  for (unsigned i = 0; i < 300; ++i) {
    // After 255 the greys run down again in twos, with blue one higher, so these colours are not
    // among the 256 entries already made. The last, i = 299, has v = 255 - 86 = 169, or A9h.
    const uint8_t v = uint8_t(i < 256 ? i : 255 - (i - 256) * 2);
    rgb.insert(rgb.end(), {v, v, uint8_t(i < 256 ? v : v + 1)});
  }
  const IndexedPicture p = index_picture(rgb.data(), 300, 1);
  EXPECT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[p.pixels[299]], 0xA9A9A9u);  // 0xA9A9AA is nearest to grey A9
  const uint8_t four[] = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};  // 2 x 2
  // The source column is x * 2 / 5 rounded down, which gives 0 0 0 1 1, and the source row y * 2 /
  // 3, which gives 0 0 1. The red byte alone tells the four pixels apart.
  const IndexedPicture s = scale_picture(index_picture(four, 2, 2), 5, 3);
  const uint8_t want[3][5] = {{1, 1, 1, 2, 2}, {1, 1, 1, 2, 2}, {3, 3, 3, 4, 4}};
  for (unsigned y = 0; y < 3; ++y)
    for (unsigned x = 0; x < 5; ++x) EXPECT_EQ(s.palette[s.pixels[y * 5 + x]] >> 16, want[y][x]);
}

// The three short strings cover base64 with no, two and one padding characters.
TEST(PictureEncoders, KittyPiecesCarryThePngInBase64) {
  EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>("foobar"), 6), "Zm9vYmFy");
  EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>("foob"), 4), "Zm9vYg==");
  EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>("fooba"), 5), "Zm9vYmE=");
  std::vector<uint8_t> png(7000);
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats.
  for (size_t i = 0; i < png.size(); ++i) png[i] = uint8_t(i * 7);
  const std::string s = kitty_image(png, 1001, 40, 20);
  // base64 of 7000 bytes is 9336: pieces of 4096, 4096 and 1144.
  std::vector<std::string> controls, data;
  for (size_t at = 0; (at = s.find("\x1b_G", at)) != std::string::npos;) {
    // Control keys lie between the three bytes ESC _ G and the semicolon, the data between that
    // and ESC \. Moving on to the end afterwards keeps the search from finding the same piece
    // twice.
    const size_t semi = s.find(';', at), end = s.find("\x1b\\", at);
    controls.push_back(s.substr(at + 3, semi - at - 3));
    data.push_back(s.substr(semi + 1, end - semi - 1));
    at = end;
  }
  ASSERT_EQ(controls.size(), 3u);
  // The first piece alone carries the image number and the size of 40 columns by 20 rows; the
  // later ones have just m, which is 1 while more follows and 0 on the last. q=2 keeps the
  // terminal from sending replies, which would arrive among the keys.
  EXPECT_EQ(controls[0], "a=T,f=100,q=2,C=1,i=1001,p=1,c=40,r=20,m=1");
  EXPECT_EQ(controls[1], "m=1");
  EXPECT_EQ(controls[2], "m=0");
  EXPECT_EQ(data[0].size(), 4096u);
  EXPECT_EQ(data[1].size(), 4096u);
  EXPECT_EQ(data[0] + data[1] + data[2], base64(png.data(), png.size()));
  EXPECT_EQ(kitty_delete(1001), "\x1b_Ga=d,d=I,q=2,i=1001\x1b\\");
}

}  // namespace
}  // namespace seglisp::platform
