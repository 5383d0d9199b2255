// The printer: DOS printer output goes to a host file (added to its end) or to the
// standard input of a host command.
#pragma once
#include <cstdint>
#include <string>

namespace seglisp::platform {

// A file name, or "|command". Empty: the file seglisp-printer.txt in the current
// directory.
void printer_configure(const std::string& target);
std::string printer_target();
// One byte to the printer. The file or command is opened at the first byte; when it
// cannot be, standard error says so once.
void printer_write(uint8_t byte);
// Writes out what is buffered and closes the file or ends the command.
void printer_close();

}  // namespace seglisp::platform
