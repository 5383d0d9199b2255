#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace seglisp::platform {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void no_flush(png_structp) {}

// Writes the picture to the file, or to `memory` when f is null.
bool write_to(FILE* f, std::vector<uint8_t>* memory, unsigned width, unsigned height,
              const uint8_t* rgb, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "write error";
    return false;
  }
  if (f) png_init_io(png, f);
  else png_set_write_fn(png, memory, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * width * 3));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_file(FILE* f, const std::string& path, unsigned width, unsigned height,
                const uint8_t* rgb, std::string& error) {
  bool ok = write_to(f, nullptr, width, height, rgb, error);
  if (std::fclose(f) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace

std::vector<uint8_t> encode_png(unsigned width, unsigned height, const uint8_t* rgb) {
  std::vector<uint8_t> out;
  std::string error;
  if (width == 0 || height == 0 || !write_to(nullptr, &out, width, height, rgb, error)) out.clear();
  return out;
}

bool write_png(const std::string& path, unsigned width, unsigned height, const uint8_t* rgb,
               std::string& error) {
  if (width == 0 || height == 0) {
    error = "no picture";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  return write_file(f, path, width, height, rgb, error);
}

std::string write_numbered_png(unsigned width, unsigned height, const uint8_t* rgb,
                               std::string& error) {
  if (width == 0 || height == 0) {
    error = "no picture";
    return "";
  }
  for (unsigned n = 1; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "seglisp-%03u.png", n);
    int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return "";
    }
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
      ::close(fd);
      error = std::strerror(errno);
      return "";
    }
    return write_file(f, name, width, height, rgb, error) ? name : "";
  }
  error = "seglisp-001.png to seglisp-999.png all exist";
  return "";
}

}  // namespace seglisp::platform
