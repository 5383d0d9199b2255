// PNG files of pictures (libpng): the screen pictures that F12 and --png keep.
#pragma once
#include <cstdint>
#include <string>

namespace seglisp::platform {

// Writes width x height pixels of 3 bytes (red, green, blue) to a new file; false with
// the reason in `error` when it cannot.
bool write_png(const std::string& path, unsigned width, unsigned height, const uint8_t* rgb,
               std::string& error);
// Writes the picture to the first free name seglisp-NNN.png of the current folder (an
// existing file is never replaced); the name, or "" with the reason in `error`.
std::string write_numbered_png(unsigned width, unsigned height, const uint8_t* rgb,
                               std::string& error);

}  // namespace seglisp::platform
