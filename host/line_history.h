// A file of text lines kept across runs (the console's history): one line per text
// line, the newest last, at most a given number of them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace seglisp::host {

// The lines of the file, the last `limit` of them; none when it cannot be read. A file
// that holds many more is rewritten with only those.
std::vector<std::string> load_history(const std::string& path, size_t limit);
// Appends a line; false when the file cannot be written (nothing else happens).
bool append_history(const std::string& path, const std::string& line);
// $HOME/.seglisp_history, or empty without a home directory.
std::string default_history_path();

}  // namespace seglisp::host
