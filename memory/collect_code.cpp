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
  for_each_code_word(base, start, top, [&](uint32_t off, uint16_t w, bool datum) {
    if (datum) {
      if (!(w & 1) && w >= first) s.words.push_back(uint16_t(off | 1));
    } else if (w < cb && (w & ~1u) >= first) {
      s.words.push_back(uint16_t(off));
    }
  });
}

}  // namespace

void set_collector_shortcuts(bool on) {
  g_shortcuts = on;
  for (CodePointers& s : g_summaries) s.valid = s.checked = false;
}
bool collector_shortcuts() { return g_shortcuts; }

const CodePointers* code_pointers(unsigned space, const uint8_t* base, uint16_t start,
                                  uint16_t top) {
  if (!g_shortcuts || space >= kMaxCodeSpaces || top < start || ((top - start) & 1)) return nullptr;
  CodePointers& s = g_summaries[space];
  const uint16_t cb = cons_boundary(), first = sysvar(sv::FIRST_COLLECTABLE);
  if (!matches(s, base, start, top, cb, first)) rebuild(s, base, start, top, cb, first);
  s.checked = true;
  return &s;
}

CodePointers* checked_code_pointers(unsigned space) {
  if (!g_shortcuts || space >= kMaxCodeSpaces || !g_summaries[space].checked) return nullptr;
  g_summaries[space].checked = false;
  return &g_summaries[space];
}

}  // namespace seglisp::gc
