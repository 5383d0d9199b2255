/*
 * Encodes RGB pixels as PNG with a libpng bound at run time, into memory or into a file. The
 * public functions turn away empty pictures and open the file if there is one. write_to does the
 * encoding for both, and write_file wraps it to close the file and remove it after a failure. The
 * bound library is the one state that calls share, and it is set up by the first call that needs
 * it.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "host/shared_library.h"

namespace seglisp::platform {

namespace {

// libpng, opened at the first picture: most runs write none.
struct Png {
  // Each pointer takes its type from the declaration in png.h, so the compiler checks calls
  // through it like direct ones.
  decltype(&png_create_write_struct) create_write_struct = nullptr;
  decltype(&png_create_info_struct) create_info_struct = nullptr;
  decltype(&png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&png_init_io) init_io = nullptr;
  decltype(&png_set_write_fn) set_write_fn = nullptr;
  decltype(&png_get_io_ptr) get_io_ptr = nullptr;
  decltype(&png_set_IHDR) set_IHDR = nullptr;
  decltype(&png_write_info) write_info = nullptr;
  decltype(&png_write_row) write_row = nullptr;
  decltype(&png_write_end) write_end = nullptr;
  bool ready = false;
  std::string error;
};

const Png& png_library() {
  // The initialiser of a local static runs once, even with several threads. A failed load is
  // therefore remembered too and not tried again.
  static const Png lib = [] {
    Png f;
    host::SharedLibrary so(SEGLISP_PNG_LIBRARY);
    // Binding stops at the first name that fails, so ready means that all the pointers are set and
    // one test is enough for callers.
    f.ready = so.bind(f.create_write_struct, "png_create_write_struct") &&
              so.bind(f.create_info_struct, "png_create_info_struct") &&
              so.bind(f.destroy_write_struct, "png_destroy_write_struct") &&
              so.bind(f.set_longjmp_fn, "png_set_longjmp_fn") &&
              so.bind(f.init_io, "png_init_io") && so.bind(f.set_write_fn, "png_set_write_fn") &&
              so.bind(f.get_io_ptr, "png_get_io_ptr") && so.bind(f.set_IHDR, "png_set_IHDR") &&
              so.bind(f.write_info, "png_write_info") && so.bind(f.write_row, "png_write_row") &&
              so.bind(f.write_end, "png_write_end");
    if (!f.ready) f.error = so.error();
    return f;
  }();
  return lib;
}

// libpng delivers its output in chunks; the io pointer is the vector that write_to registered with
// set_write_fn.
void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_library().get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// The vector already holds all bytes delivered so far, so a flush has nothing to do.
void no_flush(png_structp) {}

// Writes the picture to the file, or to `memory` when f is null.
bool write_to(FILE* f, std::vector<uint8_t>* memory, unsigned width, unsigned height,
              const uint8_t* rgb, std::string& error) {
  const Png& lib = png_library();
  if (!lib.ready) {
    error = lib.error;
    return false;
  }
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib.create_info_struct(png) : nullptr;
  // info is null when either creation failed, so one test covers both. Destroying accepts a png
  // that is null.
  if (!info) {
    lib.destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // What png_jmpbuf() does, through the library's own function.
  if (setjmp(*lib.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    // An error in a libpng call below jumps back here. png and info were set before setjmp and
    // have not changed since, so their values are still valid for the cleanup.
    lib.destroy_write_struct(&png, &info);
    error = "write error";
    return false;
  }
  if (f) lib.init_io(png, f);
  else lib.set_write_fn(png, memory, append_bytes, no_flush);
  lib.set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.write_info(png, info);
  // Rows are packed without padding: at width 10, row 2 starts at byte 60.
  for (unsigned y = 0; y < height; ++y)
    lib.write_row(png, const_cast<png_bytep>(rgb + size_t(y) * width * 3));
  lib.write_end(png, info);
  lib.destroy_write_struct(&png, &info);
  return true;
}

bool write_file(FILE* f, const std::string& path, unsigned width, unsigned height,
                const uint8_t* rgb, std::string& error) {
  bool ok = write_to(f, nullptr, width, height, rgb, error);
  // The stream is closed after a failed write as well. Buffered bytes may reach the file only now,
  // so a failing close counts as a failure, but it does not replace an earlier message.
  if (std::fclose(f) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  // Keeps a partly written PNG from staying behind.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace

std::vector<uint8_t> encode_png(unsigned width, unsigned height, const uint8_t* rgb) {
  std::vector<uint8_t> out;
  std::string error;
  // The reason is dropped here, and bytes written before an error are cleared, so the caller gets
  // a complete PNG or nothing.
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
    // O_EXCL makes the test and the creation one step, so a file that another process creates
    // meanwhile is not overwritten. A taken name moves on to the next number; another error ends
    // the search.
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
