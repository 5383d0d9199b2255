// The compiler: a lambda expression in list form becomes condensed code at the code top,
// and condensed code comes back as list form.
//
// Compilation runs in three steps, none of which allocates: the expression is read into
// a graph of distinct code lists (equal lists get one node, which is how sharing within a
// definition arises), the nodes are laid out (the definition's own list first, then the
// lists of its elements from the last element back to the first, each followed by its
// own not yet written sub-lists), and the words are written at the code top. Room is
// made before the words are written, so a "Memory Full" throw leaves the code top and
// every function cell as they were. When making room collected, the expression is read
// again: its atoms, numbers and quoted data may have moved.
#include <unordered_map>
#include <vector>

#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/code_epoch.h"

namespace seglisp {

namespace {

// An element of a code list: kind in the high half, value in the low half.
enum ElementKind : uint32_t { kAtom = 0, kRef = 1, kDatum = 2 };
inline uint32_t element(ElementKind k, uint32_t v) { return uint32_t(k) << 16 | v; }
inline ElementKind kind_of(uint32_t e) { return ElementKind(e >> 16); }
inline uint32_t value_of(uint32_t e) { return e & 0xFFFF; }

struct ElementsHash {
  size_t operator()(const std::vector<uint32_t>& v) const {
    size_t h = 1469598103934665603ull;
    for (uint32_t e : v) h = (h ^ e) * 1099511628211ull;
    return h;
  }
};

class Condenser {
 public:
  // Reads the expression into nodes; false for circular structure outside quoted data.
  bool read(Ptr expression);
  // Places every node reachable from the root (relative word indices) so that the extent
  // rule finds the end of the definition; false if it cannot be made to.
  bool lay_out();
  uint32_t word_count() const { return m_words; }
  // Word indices of the type words (the definition's and those of inline lambda
  // expressions).
  std::vector<uint32_t> type_word_positions() const;
  // Writes the words for a definition starting at `start` into `out`.
  void encode(uint16_t start, std::vector<uint16_t>& out) const;

 private:
  uint32_t node_for(std::vector<uint32_t>&& elements);
  void place();
  // The node and element index where the extent rule would leave a list for one whose
  // block ends earlier (a list also written for a later element, or inside a later
  // element's block); false when the rule holds.
  bool find_misleading_reference(uint32_t* node, uint32_t* index) const;

  std::vector<std::vector<uint32_t>> m_nodes;
  std::unordered_map<std::vector<uint32_t>, uint32_t, ElementsHash> m_ids;
  uint32_t m_root = 0;
  std::vector<int32_t> m_offset;     // word index of each placed node, -1 if not placed
  std::vector<uint32_t> m_block_end;  // end of the node's block: it and the sub-lists it wrote
  uint32_t m_words = 0;
};

uint32_t Condenser::node_for(std::vector<uint32_t>&& elements) {
  auto it = m_ids.find(elements);
  if (it != m_ids.end()) return it->second;
  uint32_t id = uint32_t(m_nodes.size());
  m_nodes.push_back(elements);
  m_ids.emplace(std::move(elements), id);
  return id;
}

bool Condenser::read(Ptr expression) {
  // Iterative walk over the list structure. A cons is "on the path" while the list whose
  // spine it belongs to is being read; meeting it again then means a cycle.
  static std::vector<uint8_t> on_path(0x8000, 0);
  struct Frame {
    Ptr head, pos;
    std::vector<uint32_t> elements;
  };
  std::vector<Frame> frames;
  std::unordered_map<Ptr, uint32_t> read_heads;
  auto fail = [&] {
    std::fill(on_path.begin(), on_path.end(), 0);
    return false;
  };
  frames.push_back({expression, expression, {}});
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (!is_cons(f.pos)) {
      // The list is complete (a dotted tail is dropped).
      for (Ptr c = f.head; c != f.pos; c = cdr(c)) on_path[c >> 1] = 0;
      uint32_t id = node_for(std::move(f.elements));
      read_heads[f.head] = id;
      frames.pop_back();
      if (frames.empty()) {
        m_root = id;
        return true;
      }
      Frame& parent = frames.back();
      parent.elements.push_back(element(kRef, id));
      parent.pos = cdr(parent.pos);
      continue;
    }
    Ptr c = f.pos;
    if (on_path[c >> 1]) return fail();
    on_path[c >> 1] = 1;
    Ptr e = car(c);
    if (is_atom(e)) {
      f.elements.push_back(element(kAtom, e));
      f.pos = cdr(c);
      continue;
    }
    if (car(e) == QUOTE) {
      // Exactly one datum word: (QUOTE) holds NIL, surplus data are dropped.
      Ptr d = is_cons(cdr(e)) ? car(cdr(e)) : NIL;
      uint32_t id = node_for({element(kAtom, QUOTE), element(kDatum, d)});
      f.elements.push_back(element(kRef, id));
      f.pos = cdr(c);
      continue;
    }
    auto done = read_heads.find(e);
    if (done != read_heads.end()) {
      f.elements.push_back(element(kRef, done->second));
      f.pos = cdr(c);
      continue;
    }
    if (on_path[e >> 1]) return fail();
    frames.push_back({e, e, {}});
  }
  return true;
}

void Condenser::place() {
  m_offset.assign(m_nodes.size(), -1);
  m_block_end.assign(m_nodes.size(), 0);
  struct Pending {
    uint32_t id;
    bool block_done;  // all of the node's not yet written sub-lists are written
  };
  std::vector<Pending> pending{{m_root, false}};
  uint32_t pos = 0;
  while (!pending.empty()) {
    Pending p = pending.back();
    pending.pop_back();
    if (p.block_done) {
      m_block_end[p.id] = pos;
      continue;
    }
    if (m_offset[p.id] >= 0) continue;
    m_offset[p.id] = int32_t(pos);
    const std::vector<uint32_t>& els = m_nodes[p.id];
    pos += uint32_t(els.size());
    pending.push_back({p.id, true});
    // Pushed first to last, so the last element's list is written first.
    for (uint32_t e : els)
      if (kind_of(e) == kRef) pending.push_back({value_of(e), false});
  }
  m_words = pos;
}

bool Condenser::find_misleading_reference(uint32_t* node, uint32_t* index) const {
  // The extent rule in terms of nodes: from the root, follow the first element that
  // refers to a list placed after the current one.
  uint32_t at = m_root;
  for (;;) {
    const std::vector<uint32_t>& els = m_nodes[at];
    uint32_t next = UINT32_MAX, k = 0;
    for (; k < els.size(); ++k) {
      uint32_t e = els[k];
      if (kind_of(e) == kRef && m_offset[value_of(e)] > m_offset[at]) {
        next = value_of(e);
        break;
      }
    }
    if (next == UINT32_MAX) return false;
    // The rule goes on inside `next`: right only if its block ends where this one does.
    if (m_block_end[next] != m_block_end[at]) {
      *node = at;
      *index = k;
      return true;
    }
    at = next;
  }
}

bool Condenser::lay_out() {
  // A first forward reference to a shared list written for a later element, or inside a
  // later element's block, would make the extent rule stop early: that reference gets
  // its own copy instead, written last in the block.
  for (unsigned attempt = 0; attempt < 4096; ++attempt) {
    place();
    uint32_t node, index;
    if (!find_misleading_reference(&node, &index)) return true;
    uint32_t shared = value_of(m_nodes[node][index]);
    uint32_t copy = uint32_t(m_nodes.size());
    m_nodes.push_back(m_nodes[shared]);
    m_nodes[node][index] = element(kRef, copy);
  }
  return false;
}

void Condenser::encode(uint16_t start, std::vector<uint16_t>& out) const {
  out.assign(m_words + 1, 0);
  for (uint32_t id = 0; id < m_nodes.size(); ++id) {
    if (m_offset[id] < 0) continue;
    const std::vector<uint32_t>& els = m_nodes[id];
    for (uint32_t k = 0; k < els.size(); ++k) {
      uint32_t e = els[k];
      uint16_t w = kind_of(e) == kRef
                       ? uint16_t(start + 2 * uint32_t(m_offset[value_of(e)]))
                       : uint16_t(value_of(e));
      if (k == 0) w = uint16_t(w + 1);
      out[uint32_t(m_offset[id]) + k] = w;
    }
  }
  out[m_words] = 1;  // ends the last list
}

std::vector<uint32_t> Condenser::type_word_positions() const {
  std::vector<uint32_t> at;
  for (uint32_t id = 0; id < m_nodes.size(); ++id) {
    if (m_offset[id] < 0 || m_nodes[id].empty()) continue;
    uint32_t e = m_nodes[id][0];
    if (kind_of(e) == kAtom &&
        (value_of(e) == LAMBDA || value_of(e) == NLAMBDA || value_of(e) == MACRO))
      at.push_back(uint32_t(m_offset[id]));
  }
  return at;
}

// With several code spaces, every space uses the same offsets, and a definition is found
// by offset (current space first). So that no offset can name a definition in two spaces,
// a type word is never written where an older space holds one: the definition starts a
// few words later instead, the words skipped holding 1.
uint32_t padding_for(const std::vector<uint32_t>& type_words, uint16_t start) {
  const unsigned older = code_space_count() - 1;
  if (older == 0) return 0;
  for (uint32_t pad = 0;; pad += 2) {
    bool clash = false;
    for (uint32_t k : type_words) {
      uint32_t off = start + pad + 2 * k;
      for (unsigned i = 0; i < older && !clash; ++i)
        clash = off < code_space_top(i) && is_type_word(space_word(i, uint16_t(off)));
      if (clash) break;
    }
    if (!clash || start + pad >= 0x10000) return pad;
  }
}

bool is_lambda_expression(Ptr x) {
  return is_cons(x) && (car(x) == LAMBDA || car(x) == NLAMBDA || car(x) == MACRO);
}

}  // namespace

uint16_t condense(Ptr expression) {
  if (!is_lambda_expression(expression)) return 0;
  Protect p(expression);
  std::vector<uint16_t> words;
  for (;;) {
    Condenser c;
    if (!c.read(p[0]) || !c.lay_out()) return 0;
    const uint16_t top = sysvar(sv::CODE_TOP);
    const uint32_t pad = padding_for(c.type_word_positions(), top);
    uint32_t bytes = pad + 2 * c.word_count() + 2;
    if (make_code_room(bytes)) continue;  // collected: read the expression again
    const uint16_t start = uint16_t(top + pad);
    c.encode(start, words);
    uint8_t* base = code_space_base(code_space_count() - 1);
    for (uint32_t off = top; off < start; off += 2) store16(base + off, 1);
    for (size_t i = 0; i < words.size(); ++i) store16(base + start + 2 * i, words[i]);
    set_sysvar(sv::CODE_TOP, uint16_t(start + 2 * c.word_count()));
    return start;
  }
}

Ptr code_word_as_list(unsigned space, uint16_t word) {
  if (word < cons_boundary()) return word;
  return code_list_as_list(space, word, 0);
}

namespace {

// Lists rebuilt in one pass: the conses are counted first, room for them is made at once,
// and the structure is built with no collection possible, so nothing needs holding. Deeper
// or larger structure takes the general path below.
constexpr unsigned kOnePassDepth = 48;
constexpr unsigned kOnePassCells = 2048;

// The walk of one rebuild: the code space's words and the cons boundary, read once
// (nothing moves during it).
struct OnePass {
  const uint8_t* base;
  Ptr boundary;
  unsigned cells = 0;

  // Adds the conses of the list form of the code list at `list` from element `from`;
  // false when the structure is too deep or too large for one pass.
  bool count(uint16_t list, unsigned from, unsigned depth) {
    if (depth > kOnePassDepth) return false;
    if (load16(base + list) == kQuoteWord) {
      cells += from >= 2 ? 0 : 2 - from;
      return true;
    }
    const unsigned n = code_list_length(base, list);
    if (n > from) cells += n - from;
    if (cells > kOnePassCells) return false;
    for (unsigned k = from; k < n; ++k) {
      uint16_t w = load16(base + list + 2 * k);
      if (k == 0) w = uint16_t(w - 1);
      if (w >= boundary && !count(w, 0, depth + 1)) return false;
    }
    return true;
  }

  // Builds with make(car, cdr), which never collects: cons_in_room after make_cons_room,
  // or cons_bump after conses_bump.
  template <Ptr (*make)(Ptr, Ptr)>
  Ptr build(uint16_t list, unsigned from) const {
    if (load16(base + list) == kQuoteWord) {
      if (from >= 2) return NIL;
      Ptr tail = make(load16(base + list + 2), NIL);
      return from == 1 ? tail : make(QUOTE, tail);
    }
    Ptr acc = NIL;
    for (unsigned k = code_list_length(base, list); k-- > from;) {
      uint16_t w = load16(base + list + 2 * k);
      if (k == 0) w = uint16_t(w - 1);
      acc = make(w < boundary ? w : build<make>(w, 0), acc);
    }
    return acc;
  }
};

// OnePass::build by the bump with the cons top in a local variable, which the stores into
// the cons area (char-typed, so they may alias anything in memory) cannot alias: it stays
// in a register. *top_io is the cons top on entry and on return; each list's words are
// counted and then consed from the back, nested lists where they are met, so the conses
// fall where OnePass::build puts them. The caller made sure the conses fit.
Ptr build_bumped(const OnePass& walk, uint16_t list, unsigned from, uint16_t* top_io) {
  const uint8_t* const base = walk.base;
  uint8_t* const car_base = g_seg.car;
  uint8_t* const cdr_base = g_seg.cdr;
  uint16_t top = *top_io;
  auto make = [&](Ptr a, Ptr d) {
    const Ptr c = top;
    top = uint16_t(top + 2);
    store16(car_base + c, a);
    store16(cdr_base + c, d);
    return c;
  };
  if (load16(base + list) == kQuoteWord) {
    Ptr r = NIL;
    if (from < 2) {
      r = make(load16(base + list + 2), NIL);
      if (from == 0) r = make(QUOTE, r);
    }
    *top_io = top;
    return r;
  }
  const unsigned n = code_list_length(base, list);
  if (n > 64) {
    // A long list: built by the plain bump from where this one stands.
    set_sysvar(sv::CONS_TOP, top);
    const Ptr r = walk.build<cons_bump>(list, from);
    *top_io = sysvar(sv::CONS_TOP);
    return r;
  }
  const Ptr boundary = walk.boundary;
  const uint8_t* const words = base + list;
  Ptr acc = NIL;
  for (unsigned k = n; k-- > from;) {
    Ptr e = load16(words + 2 * k);
    if (k == 0) e = uint16_t(e - 1);
    if (e >= boundary) {
      *top_io = top;
      e = build_bumped(walk, e, 0, top_io);
      top = *top_io;
    }
    acc = make(e, acc);
  }
  *top_io = top;
  return acc;
}

// The conses of recent one-pass rebuilds (a macro call in a loop rebuilds the same list
// each time), by code position: a count holds while the code neither moves nor is
// written over, new code going only above the old.
struct CountMemo {
  uint16_t list = 0, boundary = 0;
  unsigned space = ~0u, from = 0, cells = 0;
  CodeEpochs epochs;
};
CountMemo g_count_memo[64];

bool count_once(OnePass& walk, unsigned space, uint16_t list, unsigned from) {
  CountMemo& m = g_count_memo[(list >> 1) & 63];
  if (m.list == list && m.space == space && m.from == from && m.boundary == walk.boundary &&
      m.epochs.moves == g_code_epochs.moves && m.epochs.rewrites == g_code_epochs.rewrites) {
    walk.cells = m.cells;
    return true;
  }
  if (!walk.count(list, from, 0)) return false;
  m = {list, walk.boundary, space, from, walk.cells, g_code_epochs};
  return true;
}

}  // namespace

unsigned code_list_cells(unsigned space, uint16_t list, unsigned from) {
  OnePass walk{code_space_base(space), cons_boundary()};
  return count_once(walk, space, list, from) ? walk.cells : 0;
}

Ptr code_list_as_list_bumped(unsigned space, uint16_t list, unsigned from) {
  const OnePass walk{code_space_base(space), cons_boundary()};
  uint16_t top = sysvar(sv::CONS_TOP);
  const Ptr r = build_bumped(walk, list, from, &top);
  set_sysvar(sv::CONS_TOP, top);
  return r;
}

Ptr code_list_as_list(unsigned space, uint16_t list, unsigned from) {
  if (!stack_low()) {
    OnePass walk{code_space_base(space), cons_boundary()};
    if (count_once(walk, space, list, from)) {
      // When every cons fits the bump, make_cons_room would not collect either.
      if (walk.cells > 0 && conses_bump(walk.cells)) return code_list_as_list_bumped(space, list, from);
      HeldPosition held(list);
      const bool room = make_cons_room(walk.cells);
      list = held.get();
      if (room) {
        walk.base = code_space_base(space);
        walk.boundary = cons_boundary();
        return walk.build<cons_in_room>(list, from);
      }
    }
  }
  {
    // The stack check may reorganise memory, which moves the code: the position waits
    // where the move relocates it.
    HeldPosition held(list);
    stack_check();
    list = held.get();
  }
  const uint8_t* base = code_space_base(space);
  if (load16(base + list) == kQuoteWord) {
    Ptr d = load16(base + list + 2);
    if (from >= 2) return NIL;
    Ptr tail = cons(d, NIL);
    return from == 1 ? tail : cons(QUOTE, tail);
  }
  unsigned n = 1;
  while (uint32_t(list) + 2 * n < 0xFFFE && !(load16(base + list + 2 * n) & 1)) ++n;
  // The list is built from its last element back; the list offset is held where a
  // collection that moves the code relocates it.
  HeldPosition held(list);
  Protect acc(NIL);
  for (unsigned k = n; k-- > from;) {
    uint16_t w = space_word(space, uint16_t(held.get() + 2 * k));
    if (k == 0) w = uint16_t(w - 1);
    Ptr e = code_word_as_list(space, w);
    acc.set(0, cons(e, acc[0]));
  }
  return acc[0];
}

Ptr definition_as_list(uint16_t cell) {
  int space = locate_definition(cell);
  if (space < 0) return NIL;
  return code_list_as_list(unsigned(space), cell, 0);
}

}  // namespace seglisp
