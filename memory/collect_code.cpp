// The pointer words of condensed code, remembered between collections. Most code words
// name a built-in atom or are not pointers at all; marking and relocation need only the
// others. Each code space keeps the list of those words' offsets with a copy of the code
// it was taken from; a collection that finds the code unchanged (same bounds, same bytes)
// visits the list instead of every word, and anything else (new definitions, a resize,
// a store by the memory primitives) makes it scan the code again.
#include <cstring>

#include "memory/collect_internal.h"

namespace seglisp::gc {

namespace {

CodePointers g_summaries[kMaxCodeSpaces];
bool g_shortcuts = true;

bool matches(const CodePointers& s, const uint8_t* base, uint16_t start, uint16_t top, uint16_t cb,
             uint16_t first) {
  return s.valid && s.start == start && s.top == top && s.cons_boundary == cb &&
         s.first_collectable == first &&
         (top == start || std::memcmp(base + start, s.copy.data(), size_t(top - start)) == 0);
}

void rebuild(CodePointers& s, const uint8_t* base, uint16_t start, uint16_t top, uint16_t cb,
             uint16_t first) {
  s.valid = true;
  s.start = start;
  s.top = top;
  s.cons_boundary = cb;
  s.first_collectable = first;
  s.copy.resize((top - start) / 2u);
  if (top > start) std::memcpy(s.copy.data(), base + start, size_t(top - start));
  s.words.clear();
  s.targets_fresh = false;
  for_each_code_word(base, start, top, [&](uint32_t off, uint16_t w, bool datum) {
    if (datum) {
      if (!(w & 1) && w >= first) s.words.push_back(uint16_t(off | 1));
    } else if (w < cb && (w & ~1u) >= first) {
      s.words.push_back(uint16_t(off));
    }
  });
}

// The objects the words name, each once, in the order of first naming: marking them is
// marking every word, since marking an object a second time does nothing.
void find_targets(CodePointers& s, const uint8_t* base) {
  static std::vector<uint8_t> seen(0x8000);
  s.targets.clear();
  for (uint16_t e : s.words) {
    const uint16_t w = load16(base + (e & ~1u));
    const uint16_t t = (e & 1) ? w : uint16_t(w & ~1u);
    if (!seen[t / 2u]) {
      seen[t / 2u] = 1;
      s.targets.push_back(t);
    }
  }
  for (uint16_t t : s.targets) seen[t / 2u] = 0;
  s.targets_fresh = true;
}

}  // namespace

// The summaries stay: they are checked against the code before each use.
void set_collector_shortcuts(bool on) {
  g_shortcuts = on;
  for (CodePointers& s : g_summaries) s.checked = false;
}
bool collector_shortcuts() { return g_shortcuts; }

const CodePointers* code_pointers(unsigned space, const uint8_t* base, uint16_t start,
                                  uint16_t top) {
  if (!g_shortcuts || space >= kMaxCodeSpaces || top < start || ((top - start) & 1)) return nullptr;
  CodePointers& s = g_summaries[space];
  const uint16_t cb = cons_boundary(), first = sysvar(sv::FIRST_COLLECTABLE);
  if (!matches(s, base, start, top, cb, first)) rebuild(s, base, start, top, cb, first);
  if (!s.targets_fresh) find_targets(s, base);
  s.checked = true;
  return &s;
}

CodePointers* checked_code_pointers(unsigned space) {
  if (!g_shortcuts || space >= kMaxCodeSpaces || !g_summaries[space].checked) return nullptr;
  g_summaries[space].checked = false;
  return &g_summaries[space];
}

}  // namespace seglisp::gc
