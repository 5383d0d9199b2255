// EXECUTE (running another program) and GETSET (the DOS environment).
//
// The environment a program sees lives, as under DOS, in a block of zero-terminated
// NAME=value strings ended by an empty string, whose paragraph is word 0x2C of the
// program segment prefix. It is made from the host environment the first time it is
// needed after a start (the cold start clears the prefix), in the paragraphs below the
// prefix.
#include <cstring>
#include <string>
#include <vector>

#include "memory/core/primitive.h"
#include "memory/memory.h"
#include "numbers/number.h"
#include "pc/pc.h"

namespace seglisp {

namespace {

constexpr uint16_t kEnvironmentWord = 0x2C;
constexpr uint16_t kEnvironmentParagraphs = 0x200;  // 8 KB below the prefix
constexpr size_t kProgramNameMax = 63;
constexpr size_t kCommandTailMax = 126;

}  // namespace

uint16_t environment_paragraph() {
  uint16_t para = load16(g_seg.psp + kEnvironmentWord);
  if (para != 0) return para;
  uint16_t psp = psp_paragraph();
  if (psp < kEnvironmentParagraphs + 0x60) return 0;  // no room below the prefix
  para = uint16_t(psp - kEnvironmentParagraphs);
  uint8_t* block = platform::paragraph(para);
  size_t room = size_t(kEnvironmentParagraphs) * 16 - 1, at = 0;
  for (const std::string& s : platform::dos_environment_strings()) {
    if (at + s.size() + 1 > room) continue;  // what does not fit is left out
    std::memcpy(block + at, s.data(), s.size());
    at += s.size();
    block[at++] = 0;
  }
  block[at] = 0;
  store16(g_seg.psp + kEnvironmentWord, para);
  return para;
}

namespace {

// The value of an environment variable (exact name, blanks before and after '=').
bool environment_lookup(const uint8_t* name, size_t len, std::string* out) {
  uint16_t para = environment_paragraph();
  if (para == 0 || len == 0) return false;
  const uint8_t* p = platform::paragraph(para);
  const uint8_t* end = p + size_t(kEnvironmentParagraphs) * 16;
  while (p < end && *p) {
    const uint8_t* s = p;
    size_t n = strnlen(reinterpret_cast<const char*>(s), size_t(end - s));
    p = s + n + 1;
    if (n <= len || std::memcmp(s, name, len) != 0) continue;
    size_t i = len;
    while (i < n && s[i] == ' ') ++i;
    if (i >= n || s[i] != '=') continue;
    ++i;
    while (i < n && s[i] == ' ') ++i;
    out->assign(reinterpret_cast<const char*>(s + i), n - i);
    return true;
  }
  return false;
}

std::string print_name(Ptr sym, size_t max) {
  size_t n = pname_length(sym);
  if (n > max) n = max;
  return std::string(reinterpret_cast<const char*>(pname_bytes(sym)), n);
}

// The command tail as host arguments: words split at blanks, double quotes group.
std::vector<std::string> split_tail(const std::string& tail) {
  std::vector<std::string> words;
  std::string w;
  bool quoted = false, any = false;
  for (char c : tail) {
    if (c == '"') { quoted = !quoted; any = true; continue; }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(w);
      w.clear();
      any = false;
      continue;
    }
    w += c;
    any = true;
  }
  if (any) words.push_back(w);
  return words;
}

}  // namespace

Ptr prim_getset(Args a) {
  Ptr name = a[0];
  if (!is_symbol(name)) return NIL;
  std::string v;
  if (!environment_lookup(pname_bytes(name), pname_length(name), &v)) return NIL;
  return intern(v);
}

Ptr prim_execute(Args a) {
  if (!is_symbol(a[0]) || !is_symbol(a[1])) return NIL;
  std::string program = print_name(a[0], kProgramNameMax);
  std::string tail = a[1] == NIL ? std::string() : print_name(a[1], kCommandTailMax);
  // A host program name or argument ends at a NUL: one inside would run something else.
  if (program.find('\0') != std::string::npos || tail.find('\0') != std::string::npos) return NIL;
  std::vector<std::string> args;
  // The command interpreter takes "/C command": the host shell runs it with -c.
  std::string shell;
  static const uint8_t kComspec[] = {'C', 'O', 'M', 'S', 'P', 'E', 'C'};
  size_t start = tail.find_first_not_of(' ');
  if (environment_lookup(kComspec, sizeof kComspec, &shell) && shell == program &&
      start != std::string::npos && tail.size() >= start + 2 && tail[start] == '/' &&
      (tail[start + 1] == 'C' || tail[start + 1] == 'c')) {
    args = {"-c", tail.substr(start + 2)};
  } else {
    args = split_tail(tail);
  }
  platform::DosResult r = platform::dos_execute(program, args);
  if (!r.ok()) return NIL;
  return make_int(r.value & 0xFF);
}

namespace {
constexpr Primitive kTable[] = {{"EXECUTE", prim_execute}, {"GETSET", prim_getset}};
}  // namespace

const std::span<const Primitive> kExecutePrimitives = kTable;

}  // namespace seglisp
