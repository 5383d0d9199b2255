// The printer on the host.
#include "host/printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace seglisp::platform {

namespace {

constexpr const char* kDefaultPrinterFile = "seglisp-printer.txt";

struct Printer {
  std::string target;
  std::FILE* out = nullptr;
  bool is_command = false;
  // After a failed open, further bytes are dropped without another try; after a failed write, it
  // only keeps the message from repeating. printer_configure clears it.
  bool failed = false;
};
Printer g_printer;

bool open_printer() {
  std::string t = printer_target();
  // The target "|lpr" runs the command lpr; other targets are file names.
  g_printer.is_command = !t.empty() && t[0] == '|';
  if (g_printer.is_command) g_printer.out = popen(t.c_str() + 1, "w");
  else g_printer.out = std::fopen(t.c_str(), "ab");
  if (g_printer.out) return true;
  g_printer.failed = true;
  std::fprintf(stderr, "seglisp: cannot open the printer %s: %s; printer output is dropped\n",
               t.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

void printer_configure(const std::string& target) {
  // Closing comes first, so that bytes already buffered still go to the old target.
  printer_close();
  g_printer.target = target;
  g_printer.failed = false;
}

std::string printer_target() {
  return g_printer.target.empty() ? kDefaultPrinterFile : g_printer.target;
}

void printer_write(uint8_t byte) {
  if (!g_printer.out && (g_printer.failed || !open_printer())) return;
  if (std::fputc(byte, g_printer.out) == EOF && !g_printer.failed) {
    g_printer.failed = true;
    std::fprintf(stderr, "seglisp: writing to the printer %s failed: %s\n",
                 printer_target().c_str(), std::strerror(errno));
  }
}

void printer_close() {
  if (!g_printer.out) return;
  // A stream from popen needs pclose, which also waits for the command to end.
  if (g_printer.is_command) pclose(g_printer.out);
  else std::fclose(g_printer.out);
  // Unless failed is set, the next byte opens the target again.
  g_printer.out = nullptr;
}

}  // namespace seglisp::platform
