// Memory image files: the data image (size table, atom hash table, squeezed heap) and the
// executable image (loader bytes, kernel, squeezed heap), SAVE and LOAD.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "memory/core/primitive.h"

namespace seglisp {

// SAVE and LOAD.
extern const std::span<const Primitive> kImagePrimitives;

// Thrown by LOAD once a data image has been read and checked. The start-up catches it
// after every C++ frame of the old heap has unwound, calls install_pending_image() and
// enters the top level with the image's command tail.
struct ImageRestart {};
// Puts the image LOAD read in place (size table, hash table, heap), expands it and
// stores its command tail. Returns false when no image is pending.
bool install_pending_image();

// The image embedded in the binary at build time (empty in the tools and tests that
// are linked without one).
std::span<const uint8_t> initial_image();
// The fingerprints of the library's macro expanders in that image, as the image builder
// took them (empty without an embedded image).
std::span<const uint64_t> initial_macro_fingerprints();
// Places a data image held in memory and expands it, for the start-up; false when the
// bytes are not a complete image or the memory cannot hold it (the start-up then gives
// up: a refused image may have been partly placed).
bool start_from_data_image(std::span<const uint8_t> bytes);
// Reads an executable image file (host path) into the program-prefix and kernel
// segments and expands its heap. Nothing changes unless it starts: a missing file, or
// one refused because it is not a whole, consistent image.
enum class ExecutableStart { missing, refused, started };
ExecutableStart start_from_executable_image(const std::string& host_path);

// Thrown at start-up for `seglisp NAME.COM` when NAME.COM exists but is not an image.
struct ImageRefused {
  std::string name;
};
// `seglisp NAME.COM ...`: when the command tail's first word names an executable image,
// starts from it and returns the rest of the tail; otherwise (no such file, or another
// extension) returns the tail unchanged. Throws ImageRefused for a file that is not one.
std::string start_from_executable_in_tail(const std::string& tail);

}  // namespace seglisp
