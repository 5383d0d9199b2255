// Open files, names and the current directory on the host, as thin typed calls. Each
// returns the host's error number (0 for success) and leaves the meaning of errors to the
// caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace seglisp::host {

enum class OpenMode { read, write, read_write };
enum class SeekFrom { start, current, end };

// A descriptor (>= 0) or a byte count or position, with the error number when it failed.
struct FileResult {
  int64_t value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

// An existing file, with the host's identity of it.
struct EntryInfo {
  bool directory = false;
  uint64_t device = 0, inode = 0;
};

// Opens an existing file; the descriptor is not inherited by child processes.
FileResult open_file(const std::string& path, OpenMode mode);
// Creates a file for reading and writing, or empties an existing one.
FileResult create_file(const std::string& path);
int close_file(int fd);
// One read or write (retried when a signal interrupts it): the byte count, 0 at the end
// of a file or when nothing more can be written.
FileResult read_some(int fd, uint8_t* buf, size_t n);
FileResult write_some(int fd, const uint8_t* buf, size_t n);
// Moves the position of an open file; the new position from the start.
FileResult seek_file(int fd, int64_t distance, SeekFrom from);
// Cuts an open file off at its current position.
int truncate_at_position(int fd);

// The entry at `path`: with `follow_links`, what a link points to, else the link itself.
int entry_info(const std::string& path, bool follow_links, EntryInfo* out);
int remove_file(const std::string& path);
int rename_entry(const std::string& from, const std::string& to);
int current_directory(std::string* out);
int change_directory(const std::string& path);

}  // namespace seglisp::host
