// The host file system and clock as the emulated DOS sees them: names found ignoring
// case, directory listings, and local time.
#pragma once
#include <string>
#include <vector>

namespace seglisp::host {

// The entry of `dir` (empty: the current directory) whose name equals `name` ignoring
// case: an exact match first, then the name in lower case, then any other spelling;
// `name` itself when there is none.
std::string find_entry(const std::string& dir, const std::string& name);
// True for an existing regular file (links followed).
bool is_regular_file(const std::string& path);
// The names of the regular files in `dir`, dot files left out; false when the directory
// cannot be read.
bool regular_files_in(const std::string& dir, std::vector<std::string>* names);

struct LocalTime {
  int year, month, day, hour, minute, second;  // year in full, month 1..12
  unsigned hundredths;
};
LocalTime local_time_now();
// The local time of the last change of an open file; the host's error number when it
// cannot be read, else 0.
int file_modified_time(int fd, LocalTime* out);

}  // namespace seglisp::host
