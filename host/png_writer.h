// PNG files of pictures (libpng): the screen pictures that F12 and --png keep.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace seglisp::platform {

// Writes width x height pixels of 3 bytes (red, green, blue) to a new file; false with
// the reason in `error` when it cannot.
bool write_png(const std::string& path, unsigned width, unsigned height, const uint8_t* rgb,
               std::string& error);
// The PNG file's bytes; empty when the picture is empty or memory ran out.
std::vector<uint8_t> encode_png(unsigned width, unsigned height, const uint8_t* rgb);
// Writes the picture to the first free name seglisp-NNN.png of the current folder (an
// existing file is never replaced); the name, or "" with the reason in `error`.
std::string write_numbered_png(unsigned width, unsigned height, const uint8_t* rgb,
                               std::string& error);

}  // namespace seglisp::platform
