// Pictures as terminal graphics: sixel images (a palette of at most 256 colours, six
// pixel rows to a band, runs of equal columns counted) and kitty graphics commands (the
// image as PNG, in base64 pieces of 4096 bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace seglisp::platform {

// A picture as palette indices, one byte a pixel.
struct IndexedPicture {
  unsigned width = 0, height = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB, at most 256
  std::vector<uint8_t> pixels;
};
// The picture's colours in the order they first appear. Beyond 256 different colours
// a pixel takes the nearest one already in the palette.
IndexedPicture index_picture(const uint8_t* rgb, unsigned width, unsigned height);
// Scaled to width x height by taking the nearest pixel.
IndexedPicture scale_picture(const IndexedPicture& p, unsigned width, unsigned height);

// The sixel image (DCS ... ST) of rows first..first+rows-1 of the picture, drawn where
// the terminal's cursor is, its top left at the cursor's cell.
std::string sixel_image(const IndexedPicture& p, unsigned first, unsigned rows);

// Standard base64 with padding.
std::string base64(const uint8_t* bytes, size_t n);
// The kitty graphics commands that transmit a PNG as image `id` and show it at the
// cursor over columns x rows cells without moving the cursor, replacing the image and
// its placement of the same id; the terminal sends no answers.
std::string kitty_image(const std::vector<uint8_t>& png, unsigned id, unsigned columns, unsigned rows);
// Deletes image `id` and its data.
std::string kitty_delete(unsigned id);

}  // namespace seglisp::platform
