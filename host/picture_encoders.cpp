/*
 * Turns RGB pixels and PNG bytes into the escape sequences that sixel and kitty terminals draw. On
 * the sixel path a picture is first reduced to palette indices, may then be scaled as indices,
 * which mixes no new colours, and is written out in bands of six rows. On the kitty path the PNG
 * goes through base64 and is cut into pieces. No state is kept between calls.
 */
#include "host/picture_encoders.h"

#include <unordered_map>

namespace seglisp::platform {

namespace {

void append_number(std::string& s, unsigned n) { s += std::to_string(n); }

// The square root is left out because the nearest-colour search only compares distances. The
// largest value is 3 * 255 * 255 = 195075, which fits an int.
unsigned distance(uint32_t a, uint32_t b) {
  const int dr = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF), dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF),
            db = int(a & 0xFF) - int(b & 0xFF);
  return unsigned(dr * dr + dg * dg + db * db);
}

// A component 0..255 as the percentage that sixel colours are given in.
unsigned percent(uint32_t c) { return (c * 100 + 127) / 255; }

// `n` sixels of `code`, counted when that is shorter.
void append_run(std::string& out, char code, unsigned n) {
  // A counted run takes at least three characters, so four '~' shrink to !4~, while three would
  // gain nothing.
  if (n >= 4) {
    out += '!';
    append_number(out, n);
    out += code;
  } else {
    out.append(n, code);
  }
}

}  // namespace

IndexedPicture index_picture(const uint8_t* rgb, unsigned width, unsigned height) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(size_t(width) * height);
  std::unordered_map<uint32_t, uint8_t> index;
  // No 24-bit colour has this value, so the first pixel is looked up. After that, a pixel of the
  // same colour as the one before it skips the map.
  uint32_t last = 0xFFFFFFFF;
  uint8_t last_index = 0;
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    const uint8_t* q = rgb + i * 3;
    const uint32_t c = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
    if (c != last) {
      auto it = index.find(c);
      if (it != index.end()) {
        last_index = it->second;
      } else if (p.palette.size() < 256) {
        last_index = uint8_t(p.palette.size());
        p.palette.push_back(c);
        index.emplace(c, last_index);
      } else {
        // With the palette full, the nearest entry is searched for, the lower index winning a tie.
        // The result goes into the map but not the palette, so each further colour is searched for
        // once.
        unsigned best = 0;
        for (unsigned k = 1; k < p.palette.size(); ++k)
          if (distance(p.palette[k], c) < distance(p.palette[best], c)) best = k;
        last_index = uint8_t(best);
        index.emplace(c, last_index);
      }
      last = c;
    }
    p.pixels[i] = last_index;
  }
  return p;
}

IndexedPicture scale_picture(const IndexedPicture& p, unsigned width, unsigned height) {
  if (width == p.width && height == p.height) return p;
  IndexedPicture s;
  s.width = width;
  s.height = height;
  s.palette = p.palette;
  s.pixels.resize(size_t(width) * height);
  std::vector<unsigned> column(width);
  // Going from 4 columns to 6 takes source columns 0, 0, 1, 2, 2, 3. The product is 64-bit so that
  // it cannot overflow.
  for (unsigned x = 0; x < width; ++x) column[x] = unsigned(uint64_t(x) * p.width / width);
  for (unsigned y = 0; y < height; ++y) {
    const uint8_t* from = &p.pixels[size_t(uint64_t(y) * p.height / height) * p.width];
    uint8_t* to = &s.pixels[size_t(y) * width];
    for (unsigned x = 0; x < width; ++x) to[x] = from[column[x]];
  }
  return s;
}

std::string sixel_image(const IndexedPicture& p, unsigned first, unsigned rows) {
  if (first >= p.height) return "";
  // The check above keeps this subtraction from wrapping, and first + rows, which could overflow,
  // is not formed.
  if (rows > p.height - first) rows = p.height - first;
  const unsigned w = p.width;
  const uint8_t* px = &p.pixels[size_t(first) * w];
  // Only the colours the rows use are defined.
  std::vector<bool> used(p.palette.size(), false);
  for (size_t i = 0; i < size_t(rows) * w; ++i) used[px[i]] = true;
  std::string out = "\x1bP0;1;0q\"1;1;";
  append_number(out, w);
  out += ';';
  append_number(out, rows);
  for (unsigned k = 0; k < p.palette.size(); ++k) {
    if (!used[k]) continue;
    const uint32_t c = p.palette[k];
    out += '#';
    append_number(out, k);
    out += ";2;";
    append_number(out, percent(c >> 16 & 0xFF));
    out += ';';
    append_number(out, percent(c >> 8 & 0xFF));
    out += ';';
    append_number(out, percent(c & 0xFF));
  }
  // Each band: for every colour in it, the six-bit columns of its pixels, the colours
  // overlaid by returning to the band's start.
  std::vector<int> slot(p.palette.size(), -1);
  std::vector<uint8_t> colours;     // the band's colours in slot order
  std::vector<uint8_t> bits;        // slot x column
  for (unsigned band = 0; band < rows; band += 6) {
    // The last band may be shorter: 20 rows make bands of 6, 6, 6 and 2.
    const unsigned n = rows - band < 6 ? rows - band : 6;
    // Only the slots that the previous band filled need resetting, not the whole palette.
    for (uint8_t c : colours) slot[c] = -1;
    colours.clear();
    bits.clear();
    for (unsigned r = 0; r < n; ++r) {
      const uint8_t* line = px + size_t(band + r) * w;
      for (unsigned x = 0; x < w; ++x) {
        int s = slot[line[x]];
        if (s < 0) {
          s = slot[line[x]] = int(colours.size());
          colours.push_back(line[x]);
          // Adds one zeroed row of w columns for the new slot; the rows of earlier slots keep
          // their places.
          bits.resize(colours.size() * size_t(w), 0);
        }
        // Row r of the band is bit r. A colour in rows 0 and 2 of a column gives 1 + 4 = 5, sent
        // as 0x3F + 5, the letter D.
        bits[size_t(s) * w + x] = uint8_t(bits[size_t(s) * w + x] | 1u << r);
      }
    }
    if (band > 0) out += '-';
    for (size_t s = 0; s < colours.size(); ++s) {
      if (s > 0) out += '$';
      out += '#';
      append_number(out, colours[s]);
      const uint8_t* b = &bits[s * w];
      // Empty columns at the right end are not sent. A listed colour has a pixel in the band, so
      // end stays at least 1.
      unsigned end = w;
      while (end > 0 && b[end - 1] == 0) --end;
      for (unsigned x = 0; x < end;) {
        unsigned y = x + 1;
        while (y < end && b[y] == b[x]) ++y;
        append_run(out, char(0x3F + b[x]), y - x);
        x = y;
      }
    }
  }
  out += "\x1b\\";
  return out;
}

std::string base64(const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    // Missing bytes count as zero and their digits become '='. The single byte 0x4D gives the
    // digits 19 and 16, hence TQ==.
    const uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < n ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < n ? bytes[i + 2] : 0);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < n ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < n ? kDigits[v & 63] : '=';
  }
  return out;
}

std::string kitty_image(const std::vector<uint8_t>& png, unsigned id, unsigned columns, unsigned rows) {
  // A multiple of four, so that no base64 group is split between two pieces.
  constexpr size_t kPiece = 4096;
  const std::string data = base64(png.data(), png.size());
  std::string out;
  for (size_t at = 0; at < data.size() || at == 0; at += kPiece) {
    const bool more = at + kPiece < data.size();
    out += "\x1b_G";
    // The picture's settings go with the first piece alone; later pieces carry just m, which is 1
    // while more follow.
    if (at == 0) {
      out += "a=T,f=100,q=2,C=1,i=";
      append_number(out, id);
      out += ",p=1,c=";
      append_number(out, columns);
      out += ",r=";
      append_number(out, rows);
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, kPiece);
    out += "\x1b\\";
    if (data.empty()) break;
  }
  return out;
}

std::string kitty_delete(unsigned id) {
  return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\";
}

}  // namespace seglisp::platform
