// Derived execution forms of condensed definitions.
//
// A LAMBDA definition in the (single) code space is decoded once into a Form: a tree of
// nodes for its forms (atom operands, quoted data, calls, the special forms COND, IF,
// AND, OR, SETQ, PROGN, LOOP and CATCH) and step lists for its bodies (the body rule
// with implicit clauses and nested bodies). Running the form does what the condensed
// evaluator does at the same code, in the same order, without decoding again: no
// classification of words, no search for the operands' ends, no dispatch through the
// special-form table, the called definition found through a per-call-site cache, and
// small-integer and predicate calls on atoms, quoted data and other such calls
// answered from reads alone.
//
// Invariants:
// - The code is the truth. A node holds no Lisp pointer and no absolute code offset,
//   only offsets from the definition's start and the shape of the code there; every
//   symbol, number and datum is read from the code word when it is needed (the
//   collector relocates those words in place), every function cell at every call.
//   Only the lists inside the definition's own extent are decoded; a form elsewhere is
//   left to the condensed evaluator.
// - Both stacks are used as the condensed evaluator uses them: the same argument-stack
//   slots, and a word held on the machine stack wherever it holds a position, so that
//   the stack check, the collections' statistics and the sizes the memory primitives
//   report see the same depths. Only a pure call, which nothing can observe, skips its
//   pushes; the stack checks it would make on the way are made against the same depths.
// - The running definition's offset is the held position that apply_held pushed on the
//   machine stack; a running form reads it back (by its depth below the code start)
//   after anything that may collect, move code or run Lisp code, so a form that is
//   running stays right when the code moves under it.
// - Whatever the form does not decode, or finds in another state than it was decoded
//   for (a function cell that no longer holds the special form or primitive, a short
//   stack, a definition elsewhere), goes to the condensed evaluator at the same position
//   before anything of it has happened.
// - Forms are found by definition offset. Every event that may give an offset another
//   meaning (code moved, a code space added, code written in place) bumps
//   g_code_epochs.moves, which drops the whole table at the next look-up; a form that is
//   running then is kept alive until its last run ends. Code written in place also
//   bumps g_code_epochs.rewrites: a running body or LOOP then goes on in the condensed
//   evaluator from the next word it reaches.
#include "eval/derived.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "eval/condensed_internal.h"
#include "eval/eval_internal.h"
#include "eval/special_forms.h"
#include "lists/lists.h"

namespace seglisp::derived {

using namespace condensed;

const bool g_enabled = [] {
  const char* s = std::getenv("SEGLISP_DERIVED");
  return s == nullptr || s[0] != '0';
}();

namespace {

constexpr uint32_t kNone = ~0u;
constexpr uint8_t kNoParam = 0xFF;
constexpr uint32_t kSiteOperands = 8;
constexpr size_t kMaxNodes = 1u << 14;

enum class K : uint8_t {
  Atom,          // the value of the atom word at rel (its list flag aside)
  QuoteOp,       // the quoted form at rel as an operand
  QuoteBody,     // the quoted form at rel as a form of a body
  Call,          // a form at rel with a symbol at its head
  Code,          // the form at rel, left to the condensed evaluator
  CodeWordOp,    // the form the word at rel refers to, elsewhere, as an operand
  CodeWordBody,  // the same as a form of a body
};

enum class SF : uint8_t { None, Cond, If, And, Or, Setq, Progn, Loop, Catch };

// The answers given without calling the primitive (those of answer_inline), for the
// operand counts they are given for.
enum class Op : uint8_t { None, Not, Atom, Consp, Eq, Car, Cdr, Add1, Sub1, Plus, Minus, Lt, Gt, NumEq };

// The built-in primitives called straight (call_known), for the operand counts they are
// called so for.
enum class Prim : uint8_t { None, Cons, List, Get, Put, Car, Cdr, Cadr, Caddr, Rplaca, Rplacd, Length, Nconc, Plus,
                             Sum, Difference, Times, Rem, Truncate, Add1, Sub1,
                             Mapcar };

struct Node {
  K kind;
  SF sf = SF::None;
  Op op = Op::None;
  // An Atom, a quoted operand, or an Op call whose operands are pure: its value can be
  // had from reads alone while the cells are as they were when it was decoded.
  bool pure = false;
  uint16_t rel = 0;
  uint16_t cell = 0;    // the head's cell for an Op, the descriptor of a special form
  uint32_t nkids = 0;   // operands, or entries in Decoded::kids for COND and SETQ
  uint32_t first = 0;   // the first operand node (they follow each other), or kids index
  bool answerable = false;  // the head's cell is one that answer_inline may answer for
  bool throws = false;      // a call of the built-in THROW with two operands
  Prim prim = Prim::None;   // the head's cell is that built-in, called straight
  bool alone = false;       // and known_answer may answer it: its operands are simple or pure
  bool primitive_call = false;  // a call of a primitive that is not pure
  // An Atom naming the parameter of this index of its definition (kNoParam: none, or
  // the definition's parameters are not distinct plain symbols).
  uint8_t param = kNoParam;
  // A call of a definition whose operands (at most kSiteOperands) are all simple or
  // pure: the deepest stack check their walk makes, in bytes above the stack top before
  // the call (see site_call); -1 for any other node.
  int16_t site_depth = -1;
  // The definition the last call from here found, while the code stays where it was.
  uint16_t cached_cell = 0;
  uint32_t cached_moves = 0;
  Form* cached_form = nullptr;
  // For a pure node: its value from reads alone (see pure_call).
  bool (*pure_fn)(const Node* nodes, const Node& n, uint16_t v, int extra, Ptr* out) = nullptr;
  // pure_fn for a pure call (not for an atom or a quoted operand), else nullptr: the
  // one test the operand walks make before answering such a call from reads.
  bool (*call_fn)(const Node* nodes, const Node& n, uint16_t v, int extra, Ptr* out) = nullptr;
};

// Setq, Prim and Known are Eval steps whose node is a SETQ, or a call of a primitive that
// is not pure, one that known_operand may answer for Known (see "Steps of bodies and
// LOOPs").
enum class S : uint8_t { Skip, AtomLast, Eval, Setq, Prim, Known, Clause, Nested };
inline bool evaluates(S kind) { return kind == S::Eval || kind == S::Setq || kind == S::Prim || kind == S::Known; }

// One word of a body: a is a node (Eval, the test of a Clause) or a body (Nested), b
// the body that follows a clause's test.
struct Step {
  S kind;
  bool last;
  bool flagged;  // the first word of a nested body's list
  // A clause whose body is one atom, its last word: rel_atom is that word's offset.
  bool atom_clause = false;
  uint16_t rel_atom = 0;
  uint16_t rel;
  uint32_t a = kNone, b = kNone;
};

struct Body {
  uint32_t first, count;
};

// What a leading clause of a definition's body gives when its test is true, or what the
// body gives when every leading test is false, for a call answered from reads alone.
enum class LV : uint8_t {
  Ordinary,  // something that must run: the call takes the ordinary path
  Nil,       // the end of the body: the running value, still NIL
  Atom,      // the value of the atom word at rel (a parameter's argument when param is one)
  Pure,      // the value of the pure call node
  Quote,     // the datum of the quoted form node, while QUOTE is the built-in
  Throw,     // a throw of the built-in THROW node's two atom or quoted operands
};

struct LeafClause {
  uint32_t test = kNone;  // a pure call node; kNone for the end of the leading steps
  uint32_t step = 0;      // its step in the body
  // Its value with the arguments read for the parameters (pure_with_args or a shortcut).
  bool (*test_fn)(const Node* nodes, const Node& n, uint16_t v, uint16_t base, Ptr* out) = nullptr;
  LV kind = LV::Ordinary;
  uint32_t node = kNone;
  uint16_t rel = 0;
  uint8_t param = kNoParam;
};

struct Decoded : Form {
  bool spread = true;   // called with evaluated arguments bound one by one
  // A lambda list of `params` symbols other than NIL, at offset ll from the definition:
  // a call with as many arguments exchanges their value cells with the slots directly.
  bool plain_params = false;
  uint16_t ll = 0;
  uint16_t params = 0;
  uint32_t pins = 0;    // runs in progress (and calls about to start)
  bool orphan = false;  // dropped from the table while pinned
  uint32_t body = kNone;
  // The leading clauses of the body whose tests are pure, then what follows them (test
  // kNone), when the parameters are distinct plain symbols (see leaf_answer); empty
  // otherwise. leaf_depth is the deepest stack check the ordinary application makes
  // on its way through them, in bytes above its frame's top with the definition held.
  std::vector<LeafClause> leaf;
  int leaf_depth = 0;
  // Whether calls try the leaves: they stop when tries that give no answer are mostly
  // wasted (the body evaluates the tests again: an answer needing a call, or a true
  // clause whose value must be run); a wasted try takes one from leaf_credit, one that
  // finds every test false (the body starts after them) gives one back. Only the time
  // spent depends on it.
  bool leaf_on = false;
  int16_t leaf_credit = 1024;  // kLeafCredit
  uint32_t leaf_end_step = 0;
  // A body that ends, after its leaves, in a call (node tail, step tail_step) whose
  // operands are simple or pure, as many as the parameters: when its head is the
  // definition itself, the call can go on with the next arguments (see tail_loop).
  uint32_t tail = kNone;
  uint32_t tail_step = 0;
  // Tries of tail_loop to skip: one that gave up k levels down is followed by the
  // ordinary call, whose next k - 1 levels would give up at the same level again (the
  // same arguments, the same poll count, the same depth). Only the time spent depends
  // on it: giving up changes nothing.
  uint32_t tail_skip = 0;
  // Its operands' values with the arguments read for the parameters, one for each.
  std::vector<bool (*)(const Node*, const Node&, uint16_t, uint16_t, Ptr*)> tail_fns;
  std::vector<Node> nodes;
  std::vector<uint32_t> kids;
  std::vector<Step> steps;
  std::vector<Body> bodies;
};

Decoded g_no_form;  // the table's mark for a definition that has no form

// Definition offset to form, open addressing; emptied when g_code_epochs.moves changes.
struct Table {
  struct Entry {
    uint16_t v;
    Decoded* f;  // nullptr: free
  };
  std::vector<Entry> slots;
  size_t count = 0;
  uint32_t moves = 0;

  // At the program's end nothing runs again, also what was running.
  ~Table() {
    for (Entry& e : slots)
      if (e.f != nullptr && e.f != &g_no_form) delete e.f;
  }
  void sync() {
    if (moves == g_code_epochs.moves) return;
    for (Entry& e : slots) {
      if (e.f != nullptr && e.f != &g_no_form) {
        if (e.f->pins) e.f->orphan = true;
        else delete e.f;
      }
      e.f = nullptr;
    }
    count = 0;
    moves = g_code_epochs.moves;
  }
  Entry& find(uint16_t v) {
    if (2 * (count + 1) > slots.size()) grow();
    const size_t mask = slots.size() - 1;
    for (size_t i = (v * 0x9E37u) & mask;; i = (i + 1) & mask)
      if (slots[i].f == nullptr || slots[i].v == v) return slots[i];
  }
  void grow() {
    std::vector<Entry> old(slots.empty() ? 64 : 2 * slots.size(), Entry{0, nullptr});
    old.swap(slots);
    count = 0;
    for (const Entry& e : old)
      if (e.f != nullptr) {
        find(e.v) = e;
        ++count;
      }
  }
};
Table g_table;

[[gnu::noinline]] void drop(Decoded* f) { delete f; }

struct Pin {
  Decoded* f;
  [[gnu::always_inline]] explicit Pin(Decoded* form) : f(form) { ++f->pins; }
  [[gnu::always_inline]] ~Pin() {
    if (--f->pins == 0 && f->orphan) [[unlikely]]
      drop(f);
  }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
};

// ---- Decoding ----

Op op_for(uint16_t cell, size_t operands) {
  switch (cell) {
    case builtin_cell("NOT"):
    case builtin_cell("NULL"):
      return operands == 1 ? Op::Not : Op::None;
    case builtin_cell("ATOM"):
      return operands == 1 ? Op::Atom : Op::None;
    case builtin_cell("CONSP"):
      return operands == 1 ? Op::Consp : Op::None;
    case builtin_cell("CAR"):
      return operands == 1 ? Op::Car : Op::None;
    case builtin_cell("CDR"):
      return operands == 1 ? Op::Cdr : Op::None;
    case builtin_cell("ADD1"):
      return operands == 1 ? Op::Add1 : Op::None;
    case builtin_cell("SUB1"):
      return operands == 1 ? Op::Sub1 : Op::None;
    case builtin_cell("EQ"):
      return operands == 2 ? Op::Eq : Op::None;
    case builtin_cell("+"):
      return operands == 2 ? Op::Plus : Op::None;
    case builtin_cell("-"):
      return operands == 2 ? Op::Minus : Op::None;
    case builtin_cell("<"):
      return operands == 2 ? Op::Lt : Op::None;
    case builtin_cell(">"):
      return operands == 2 ? Op::Gt : Op::None;
    case builtin_cell("="):
      return operands == 2 ? Op::NumEq : Op::None;
    default:
      return Op::None;
  }
}

// The calls called straight: the head's cell and the operand counts.
struct KnownCall {
  uint16_t cell;
  uint16_t least, most;
  Prim prim;
};
constexpr uint16_t kAny = 0xFFFF;
constexpr KnownCall kKnownCalls[] = {
    {builtin_cell("CONS"), 2, 2, Prim::Cons},        {builtin_cell("LIST"), 1, kAny, Prim::List},
    {builtin_cell("GET"), 2, 2, Prim::Get},          {builtin_cell("PUT"), 3, 3, Prim::Put},
    {builtin_cell("CAR"), 1, 1, Prim::Car},          {builtin_cell("CDR"), 1, 1, Prim::Cdr},
    {builtin_cell("CADR"), 1, 1, Prim::Cadr},        {builtin_cell("CADDR"), 1, 1, Prim::Caddr},
    {builtin_cell("RPLACA"), 2, 2, Prim::Rplaca},    {builtin_cell("RPLACD"), 2, 2, Prim::Rplacd},
    {builtin_cell("LENGTH"), 1, 1, Prim::Length},    {builtin_cell("NCONC"), 2, 2, Prim::Nconc},
    {builtin_cell("+"), 3, kAny, Prim::Plus},        {builtin_cell("+"), 2, 2, Prim::Sum},
    {builtin_cell("-"), 2, 2, Prim::Difference},     {builtin_cell("*"), 2, 2, Prim::Times},
    {builtin_cell("REM"), 2, 2, Prim::Rem},          {builtin_cell("TRUNCATE"), 2, 2, Prim::Truncate},
    {builtin_cell("ADD1"), 1, 1, Prim::Add1},        {builtin_cell("SUB1"), 1, 1, Prim::Sub1},
    {builtin_cell("MAPCAR"), 2, 2, Prim::Mapcar},
};

Prim prim_for(uint16_t cell, size_t operands) {
  for (const KnownCall& k : kKnownCalls)
    if (k.cell == cell && operands >= k.least && operands <= k.most) return k.prim;
  return Prim::None;
}

// The primitives that known_answer may answer.
constexpr bool answers_alone(Prim p) {
  return p != Prim::None && p != Prim::List && p != Prim::Put && p != Prim::Plus && p != Prim::Mapcar;
}

class Decoder {
 public:
  Decoder(Decoded& f, uint16_t v, uint16_t end) : m_f(f), m_v(v), m_end(end) {}
  bool ok() const { return m_ok && m_f.nodes.size() <= kMaxNodes; }

  // The body whose words start at q (the first one a list's first word when flagged).
  uint32_t body(uint16_t q, bool flagged_first) {
    std::vector<Step> st;
    for (bool flag = flagged_first; m_ok; flag = false, q = uint16_t(q + 2)) {
      if (!inside(q)) return fail();
      const uint16_t w = uint16_t(cw(q) - (flag ? 1 : 0));
      if (!flag && (w & 1)) break;
      Step s{S::Skip, ends(uint16_t(q + 2)), flag, false, 0, rel(q)};
      if (w < cons_boundary()) {
        s.kind = s.last ? S::AtomLast : S::Skip;
      } else if (!inside(w)) {
        return fail();
      } else {
        switch (body_form_kind(w)) {
          case 0:
            s.kind = S::Eval;
            s.a = add(form(w, true));
            break;
          case 1: {
            const uint16_t test = uint16_t(cw(w) - 1);
            if (!inside(test)) return fail();
            s.kind = S::Clause;
            s.a = add(form(test, true));
            s.b = body(uint16_t(w + 2), false);
            break;
          }
          default:
            s.kind = S::Nested;
            s.a = body(w, true);
            break;
        }
      }
      st.push_back(s);
    }
    if (!m_ok) return kNone;
    const uint32_t first = uint32_t(m_f.steps.size());
    m_f.steps.insert(m_f.steps.end(), st.begin(), st.end());
    m_f.bodies.push_back({first, uint32_t(st.size())});
    return uint32_t(m_f.bodies.size() - 1);
  }

 private:
  Decoded& m_f;
  uint16_t m_v, m_end;
  bool m_ok = true;

  uint32_t fail() {
    m_ok = false;
    return kNone;
  }
  bool inside(uint16_t p) const { return p >= m_v && p < m_end; }
  uint16_t rel(uint16_t p) const { return uint16_t(p - m_v); }

  uint32_t add(const Node& n) {
    m_f.nodes.push_back(n);
    return uint32_t(m_f.nodes.size() - 1);
  }

  // The word w (list flag removed) at q, as an operand or as a form of a body.
  Node word(uint16_t q, uint16_t w, bool in_body) {
    if (w < cons_boundary()) {
      Node n{K::Atom, SF::None, Op::None, true, rel(q)};
      return n;
    }
    if (!inside(w)) return Node{in_body ? K::CodeWordBody : K::CodeWordOp, SF::None, Op::None, false, rel(q)};
    return form(w, in_body);
  }

  // The operand nodes of the form at p, one after the other in the node table: the
  // count in n.nkids, the first in n.first. False when one is not decoded.
  void operands(uint16_t p, Node& n) {
    std::vector<uint16_t> at;
    for (uint16_t q = uint16_t(p + 2);; q = uint16_t(q + 2)) {
      if (!inside(q)) {
        fail();
        return;
      }
      if (ends(q)) break;
      at.push_back(q);
    }
    n.first = uint32_t(m_f.nodes.size());
    n.nkids = uint32_t(at.size());
    m_f.nodes.resize(m_f.nodes.size() + at.size(), Node{K::Code});
    for (size_t i = 0; i < at.size() && m_ok; ++i) {
      Node k = word(at[i], cw(at[i]), false);
      m_f.nodes[n.first + i] = k;
    }
  }

  Node form(uint16_t p, bool in_body) {
    Node n{K::Code, SF::None, Op::None, false, rel(p)};
    if (!m_ok) return n;
    const uint16_t w0 = cw(p);
    if (w0 == kQuoteWord) {
      n.kind = in_body ? K::QuoteBody : K::QuoteOp;
      n.pure = !in_body;
      return n;
    }
    const uint16_t f = uint16_t(w0 - 1);
    if (f >= atom_end()) return n;
    const uint16_t cell = fcell(f);
    if (!(cell & 1) && cell < cons_boundary()) return is_special_descriptor(cell) ? special(p, cell) : n;
    operands(p, n);
    n.kind = K::Call;
    if (cell & 1) {
      n.op = op_for(cell, n.nkids);
      n.answerable = op_for(cell, 1) != Op::None || op_for(cell, 2) != Op::None;
      n.throws = cell == builtin_cell("THROW") && n.nkids == 2;
      n.prim = prim_for(cell, n.nkids);
      n.alone = answers_alone(n.prim) && m_ok;
      for (uint32_t i = 0; i < n.nkids && n.alone; ++i) {
        const Node& c = m_f.nodes[n.first + i];
        n.alone = c.kind == K::Atom || c.kind == K::QuoteOp || c.kind == K::CodeWordOp || c.pure;
      }
      n.cell = cell;
      n.pure = n.op != Op::None && m_ok;
      for (uint32_t i = 0; i < n.nkids && n.pure; ++i) n.pure = m_f.nodes[n.first + i].pure;
    }
    return n;
  }

  Node special(uint16_t p, uint16_t cell) {
    Node n{K::Call, SF::None, Op::None, false, rel(p), cell};
    std::vector<uint32_t> k;
    switch (cell) {
      case special_descriptor("COND"):
        n.sf = SF::Cond;
        for (uint16_t q = uint16_t(p + 2); m_ok && inside(q) && !ends(q); q = uint16_t(q + 2)) {
          const uint16_t c = cw(q);
          if (c < cons_boundary()) continue;
          if (!inside(c) || cw(c) == kQuoteWord) return Node{K::Code, SF::None, Op::None, false, rel(p)};
          k.push_back(add(word(c, uint16_t(cw(c) - 1), false)));
          k.push_back(body(uint16_t(c + 2), false));
        }
        break;
      case special_descriptor("IF"):
        n.sf = SF::If;
        operands(p, n);
        if (n.nkids > 3) n.nkids = 3;
        return n;
      case special_descriptor("AND"):
        n.sf = SF::And;
        operands(p, n);
        return n;
      case special_descriptor("OR"):
        n.sf = SF::Or;
        operands(p, n);
        return n;
      case special_descriptor("SETQ"):
        n.sf = SF::Setq;
        for (uint16_t q = uint16_t(p + 2); m_ok && inside(q) && !ends(q); q = uint16_t(q + 4)) {
          if (cw(q) >= atom_end()) return Node{K::Code, SF::None, Op::None, false, rel(p)};
          k.push_back(rel(q));
          const bool valued = !ends(uint16_t(q + 2));
          k.push_back(valued ? add(word(uint16_t(q + 2), cw(uint16_t(q + 2)), false)) : kNone);
          if (!valued) break;
        }
        break;
      case special_descriptor("PROGN"):
        n.sf = SF::Progn;
        k.push_back(body(uint16_t(p + 2), false));
        break;
      case special_descriptor("LOOP"):
        n.sf = SF::Loop;
        k.push_back(body(uint16_t(p + 2), false));
        break;
      case special_descriptor("CATCH"):
        n.sf = SF::Catch;
        if (!inside(uint16_t(p + 2)) || ends(uint16_t(p + 2))) break;
        k.push_back(add(word(uint16_t(p + 2), cw(uint16_t(p + 2)), false)));
        k.push_back(body(uint16_t(p + 4), false));
        break;
      default:
        return Node{K::Code, SF::None, Op::None, false, rel(p)};
    }
    n.first = uint32_t(m_f.kids.size());
    n.nkids = uint32_t(k.size());
    m_f.kids.insert(m_f.kids.end(), k.begin(), k.end());
    return n;
  }
};

void finish(Decoded& f);
void find_leaves(Decoded& f, uint16_t v, const std::vector<uint16_t>& params);
void find_sites(Decoded& f);

Decoded* build(uint16_t v) {
  if (cw(v) != kTypeLambda) return nullptr;
  auto* f = new Decoded;
  f->rewrites = g_code_epochs.rewrites;
  if (ends(uint16_t(v + 2))) return f;  // no lambda list, no body: the value is NIL
  const uint16_t ll = cw(uint16_t(v + 2));
  f->spread = !(ll < atom_end() && ll != NIL);
  const uint16_t end = definition_end(0, v);
  std::vector<uint16_t> params;
  if (ll == NIL) {
    f->plain_params = true;
  } else if (ll >= cons_boundary() && ll >= v && ll < end && cw(ll) != kQuoteWord) {
    f->plain_params = true;
    f->ll = uint16_t(ll - v);
    for (uint16_t q = ll;; q = uint16_t(q + 2)) {
      const uint16_t s = uint16_t(cw(q) - (q == ll ? 1 : 0));
      if (q != ll && (s & 1)) break;
      if (s >= atom_end() || s == NIL) f->plain_params = false;
      params.push_back(s);
      ++f->params;
    }
  }
  Decoder d(*f, v, end);
  f->body = d.body(uint16_t(v + 4), false);
  if (d.ok()) {
    finish(*f);
    find_sites(*f);
    find_leaves(*f, v, params);
    return f;
  }
  delete f;
  return nullptr;
}

// ---- Running ----

// The running definition: its offset is the position held for it on the machine stack,
// found by its depth below the code start and kept here while no code moves.
// (Held in 32-bit fields, which the 16-bit stores into the emulated memory cannot alias.)
struct Frame {
  Decoded& f;
  Node* nodes;
  uint32_t depth;
  mutable uint32_t at;
  mutable uint32_t moves;

  [[gnu::always_inline]] uint16_t v() const {
    if (moves != g_code_epochs.moves) [[unlikely]]
      reread();
    return uint16_t(at);
  }
  [[gnu::noinline]] void reread() const {
    at = load16(g_seg.code + uint16_t(sysvar(sv::CODE_START) - depth));
    moves = g_code_epochs.moves;
  }
};

Ptr eval_node(const Frame& fr, Node& n);
Ptr run_body_of(const Frame& fr, uint32_t b, Ptr start);
// The same, for inlining where a definition's body starts.
// `from`: the first step of b to run, the ones before it known to do nothing.
[[gnu::always_inline]] inline Ptr run_body_inline(const Frame& fr, uint32_t b, Ptr start, uint32_t from = 0);

inline bool quote_is_builtin() { return fcell(QUOTE) == kQuoteDescriptor; }
inline uint16_t head_cell(const Node& n, uint16_t v) { return fcell(uint16_t(cw(uint16_t(v + n.rel)) - 1)); }

constexpr bool binary(Op op) {
  return op == Op::Eq || op == Op::Plus || op == Op::Minus || op == Op::Lt || op == Op::Gt || op == Op::NumEq;
}

// The answer of op to a (and b), as answer_inline gives it; false when the primitive
// must be called.
template <Op op>
inline bool answer_t(Ptr a, Ptr b, Ptr* r) {
  int32_t x, y;
  if constexpr (op == Op::Not) {
    *r = a == NIL ? T : NIL;
  } else if constexpr (op == Op::Atom) {
    *r = a < cons_boundary() ? T : NIL;
  } else if constexpr (op == Op::Consp) {
    *r = a >= cons_boundary() ? T : NIL;
  } else if constexpr (op == Op::Eq) {
    *r = a == b ? T : NIL;
  } else if constexpr (op == Op::Car) {
    *r = car(a);
  } else if constexpr (op == Op::Cdr) {
    *r = cdr(a);
  } else if constexpr (op == Op::Add1 || op == Op::Sub1) {
    if (!small_value(a, &x)) return false;
    *r = existing_small(op == Op::Add1 ? x + 1 : x - 1);
    return *r != 0;
  } else if constexpr (op == Op::Plus || op == Op::Minus) {
    if (!small_value(a, &x) || !small_value(b, &y)) return false;
    *r = existing_small(op == Op::Plus ? x + y : x - y);
    return *r != 0;
  } else {
    if (!small_value(a, &x) || !small_value(b, &y)) return false;
    *r = (op == Op::Lt ? x < y : op == Op::Gt ? x > y : x == y) ? T : NIL;
  }
  return true;
}

inline bool answer(Op op, Ptr a, Ptr b, Ptr* r) {
  switch (op) {
    case Op::Not: return answer_t<Op::Not>(a, b, r);
    case Op::Atom: return answer_t<Op::Atom>(a, b, r);
    case Op::Consp: return answer_t<Op::Consp>(a, b, r);
    case Op::Eq: return answer_t<Op::Eq>(a, b, r);
    case Op::Car: return answer_t<Op::Car>(a, b, r);
    case Op::Cdr: return answer_t<Op::Cdr>(a, b, r);
    case Op::Add1: return answer_t<Op::Add1>(a, b, r);
    case Op::Sub1: return answer_t<Op::Sub1>(a, b, r);
    case Op::Plus: return answer_t<Op::Plus>(a, b, r);
    case Op::Minus: return answer_t<Op::Minus>(a, b, r);
    case Op::Lt: return answer_t<Op::Lt>(a, b, r);
    case Op::Gt: return answer_t<Op::Gt>(a, b, r);
    case Op::NumEq: return answer_t<Op::NumEq>(a, b, r);
    case Op::None: break;
  }
  return false;
}

// Pure nodes. An atom or a quoted operand reads its value; a pure call answers from its
// operands' values while its head's cell is the one it was decoded with. The condensed
// evaluator gives the same value for the same code without calling anything but itself;
// what it pushes on the way is dropped again before anything can look at it, except
// for the stack checks it makes as each nested form starts: `extra` is what it would
// have pushed (or held) by then, and a check that would fail sends the whole form back
// to the general path. The caller has made the first check.
bool pure_atom(const Node*, const Node& n, uint16_t v, int, Ptr* out) {
  *out = car(uint16_t(cw(uint16_t(v + n.rel)) & ~1u));
  return true;
}
bool pure_quote(const Node*, const Node& n, uint16_t v, int, Ptr* out) {
  if (!quote_is_builtin()) return false;
  *out = cw(uint16_t(v + n.rel + 2));
  return true;
}
// Operand c of a pure call other than an atom: a quoted datum, or a nested form that
// starts with `extra` bytes more on the stacks.
[[gnu::noinline]] bool operand_pure_slow(const Node* nodes, const Node& c, uint16_t v, int extra, Ptr* out) {
  if (c.kind == K::QuoteOp) {
    if (!quote_is_builtin()) return false;
    *out = cw(uint16_t(v + c.rel + 2));
    return true;
  }
  if (stack_low(extra)) return false;
  return c.pure_fn(nodes, c, v, extra, out);
}
[[gnu::always_inline]] inline bool operand_pure(const Node* nodes, const Node& c, uint16_t v, int extra, Ptr* out) {
  if (c.kind == K::Atom) {
    *out = car(uint16_t(cw(uint16_t(v + c.rel)) & ~1u));
    return true;
  }
  return operand_pure_slow(nodes, c, v, extra, out);
}
template <Op op>
bool pure_call(const Node* nodes, const Node& n, uint16_t v, int extra, Ptr* out) {
  if (head_cell(n, v) != n.cell) return false;
  Ptr a, b = NIL;
  if constexpr (binary(op)) {
    // Both operands simple: pushed as they are; otherwise the operand walk, which holds
    // the position and fills a slot for each operand before evaluating it.
    if (!operand_pure(nodes, nodes[n.first], v, extra + 4, &a)) return false;
    if (!operand_pure(nodes, nodes[n.first + 1], v, extra + 6, &b)) return false;
  } else {
    // One operand: a slot filled before it is evaluated.
    if (!operand_pure(nodes, nodes[n.first], v, extra + 2, &a)) return false;
  }
  return answer_t<op>(a, b, out);
}

// A pure call whose operands are all atoms: no nested form starts, so no stack check
// is made on the way.
[[gnu::always_inline]] inline Ptr atom_operand(const Node& c, uint16_t v) {
  return car(uint16_t(cw(uint16_t(v + c.rel)) & ~1u));
}
template <Op op>
[[gnu::always_inline]] inline bool answer_atoms(const Node* nodes, const Node& n, uint16_t v, Ptr* out) {
  if (head_cell(n, v) != n.cell) return false;
  const Node* k = nodes + n.first;
  const Ptr a = atom_operand(k[0], v);
  const Ptr b = binary(op) ? atom_operand(k[1], v) : NIL;
  return answer_t<op>(a, b, out);
}
template <Op op>
bool pure_call_atoms(const Node* nodes, const Node& n, uint16_t v, int, Ptr* out) {
  return answer_atoms<op>(nodes, n, v, out);
}
// NOT (or NULL) of such a call, as pure_call<Op::Not> runs it: the nested call starts
// with its slot filled, so its stack check is made 2 bytes deeper.
template <Op op>
bool pure_not_atoms(const Node* nodes, const Node& n, uint16_t v, int extra, Ptr* out) {
  if (head_cell(n, v) != n.cell || stack_low(extra + 2)) return false;
  Ptr r;
  if (!answer_atoms<op>(nodes, nodes[n.first], v, &r)) return false;
  *out = r == NIL ? T : NIL;
  return true;
}

using PureFn = bool (*)(const Node*, const Node&, uint16_t, int, Ptr*);
// The instance of a template over Op for op.
#define SEGLISP_OP_TABLE(fn)                          \
  switch (op) {                                       \
    case Op::Not: return fn<Op::Not>;                 \
    case Op::Atom: return fn<Op::Atom>;               \
    case Op::Consp: return fn<Op::Consp>;             \
    case Op::Eq: return fn<Op::Eq>;                   \
    case Op::Car: return fn<Op::Car>;                 \
    case Op::Cdr: return fn<Op::Cdr>;                 \
    case Op::Add1: return fn<Op::Add1>;               \
    case Op::Sub1: return fn<Op::Sub1>;               \
    case Op::Plus: return fn<Op::Plus>;               \
    case Op::Minus: return fn<Op::Minus>;             \
    case Op::Lt: return fn<Op::Lt>;                   \
    case Op::Gt: return fn<Op::Gt>;                   \
    case Op::NumEq: return fn<Op::NumEq>;             \
    case Op::None: break;                             \
  }                                                   \
  return nullptr
PureFn pure_fn_for(Op op) { SEGLISP_OP_TABLE(pure_call); }
PureFn atoms_fn_for(Op op) { SEGLISP_OP_TABLE(pure_call_atoms); }
PureFn not_atoms_fn_for(Op op) { SEGLISP_OP_TABLE(pure_not_atoms); }


// The value of an operand that needs no evaluation call (as operand_value finds it), the
// definition being at v.
[[gnu::always_inline]] inline bool simple_value_at(uint16_t v, const Node& c, Ptr* out) {
  if (c.kind == K::Atom) {
    *out = car(uint16_t(cw(uint16_t(v + c.rel)) & ~1u));
    return true;
  }
  if (c.kind == K::Call) return false;
  if (c.kind == K::QuoteOp) {
    if (!quote_is_builtin()) return false;
    *out = cw(uint16_t(v + c.rel + 2));
    return true;
  }
  return c.kind == K::CodeWordOp && operand_value(uint16_t(cw(uint16_t(v + c.rel)) & ~1u), out);
}
[[gnu::always_inline]] inline bool simple_value(const Frame& fr, const Node& c, Ptr* out) {
  return simple_value_at(fr.v(), c, out);
}

// The value of a pure call about to be evaluated into the slot the operand walk would
// push for it (eval_node's stack check, then its answer from reads), without the push:
// both are made 2 bytes deeper. False when it must be evaluated.
[[gnu::always_inline]] inline bool pure_operand_at(const Frame& fr, uint16_t v, const Node& c, Ptr* out) {
  return c.call_fn != nullptr && !stack_low(2) && c.call_fn(fr.nodes, c, v, 2, out);
}
[[gnu::always_inline]] inline bool pure_operand(const Frame& fr, const Node& c, Ptr* out) {
  return pure_operand_at(fr, fr.v(), c, out);
}
// The same for a pure call that the walk would evaluate `extra` bytes above the stack
// top as it stands.
[[gnu::always_inline]] inline bool pure_operand_above(const Frame& fr, const Node& c, int extra, Ptr* out) {
  return c.call_fn != nullptr && !stack_low(extra) && c.call_fn(fr.nodes, c, fr.v(), extra, out);
}

inline Ptr call_primitive_at(const Frame& fr, const Node& n, uint16_t cell);
// eval_node(fr, n), the definition being at v, with the usual nested form, a call of a
// primitive that is not pure, dispatched in place: eval_node's stack check, the head's
// cell as it was decoded, then the call.
[[gnu::always_inline]] inline Ptr eval_at(const Frame& fr, Node& n, uint16_t v) {
  if (n.primitive_call && !stack_low() && head_cell(n, v) == n.cell) return call_primitive_at(fr, n, n.cell);
  return eval_node(fr, n);
}

// An operand as eval_operand evaluates it: simple, or held and evaluated as a form.
[[gnu::always_inline]] inline Ptr operand_of(const Frame& fr, Node& c) {
  const uint16_t v = fr.v();
  if (Ptr x; simple_value_at(v, c, &x) || pure_operand_at(fr, v, c, &x)) return x;
  HeldPosition hold(v);
  return eval_at(fr, c, v);
}

// The values of a primitive call's one or two operands when none needs an evaluation
// call, read as call_primitive reads them before pushing them, `extra` bytes above the
// stack top as it stands. A pure one is answered with the stack checks the evaluation
// would make for it: one operand as evaluated into its slot; of two, under the operand
// walk's hold (2 bytes) and above the slots it would have pushed by then. When one must
// be evaluated after all, the walk evaluates both. (A second operand that is a call of
// another kind goes to the walk before the first is looked at.)
[[gnu::always_inline]] inline bool operand_values(const Frame& fr, const Node& n, int extra, Ptr* a, Ptr* b) {
  Node* k = fr.nodes + n.first;
  if (n.nkids == 1) return simple_value(fr, k[0], a) || pure_operand_above(fr, k[0], extra + 2, a);
  return n.nkids == 2 && (k[1].kind != K::Call || k[1].call_fn != nullptr) &&
         (simple_value(fr, k[0], a) || pure_operand_above(fr, k[0], extra + 4, a)) &&
         (simple_value(fr, k[1], b) || pure_operand_above(fr, k[1], extra + 6, b));
}

// The integer primitives among the known ones (numbers::quick_answer): Sum to Sub1.
constexpr bool is_quick(Prim p) { return p >= Prim::Sum && p <= Prim::Sub1; }
constexpr numbers::Quick quick_of(Prim p) {
  switch (p) {
    case Prim::Difference: return numbers::Quick::Minus;
    case Prim::Times: return numbers::Quick::Times;
    case Prim::Rem: return numbers::Quick::Rem;
    case Prim::Truncate: return numbers::Quick::Truncate;
    case Prim::Add1: return numbers::Quick::Add1;
    case Prim::Sub1: return numbers::Quick::Sub1;
    default: return numbers::Quick::Plus;
  }
}

// The answer of the known primitive p to the values a and b of its one or two operands,
// as it would give it, when it needs no frame: it allocates nothing that could collect,
// runs no Lisp code, reaches no poll point and signals no error. Its frame's slots would
// be written and dropped again before anything could read them (the stack check was made
// at their depth by the operands' evaluation, no collection or Lisp code runs while they
// would be there, and the next push writes over them), so they are left unwritten.
// False, having done nothing, when the primitive must be called on its frame.
[[gnu::always_inline]] inline bool known_answer(Prim p, Ptr a, Ptr b, Ptr* r) {
  switch (p) {
    case Prim::Cons:
      if (!conses_bump(1)) return false;
      *r = cons_bump(a, b);
      return true;
    case Prim::Get:
      return lists::get_compared(a, b, r);
    case Prim::Car:
      *r = car(a);
      return true;
    case Prim::Cdr:
      *r = cdr(a);
      return true;
    case Prim::Cadr:
      *r = car(cdr(a));
      return true;
    case Prim::Caddr:
      *r = car(cdr(cdr(a)));
      return true;
    case Prim::Rplaca:
      if (lists::fields_writable(a)) set_car(a, b);
      *r = a;
      return true;
    case Prim::Rplacd:
      if (lists::fields_writable(a)) set_cdr(a, b);
      *r = a;
      return true;
    case Prim::Length:
      return lists::list_length_found(a, r);
    case Prim::Nconc:
      *r = lists::nconc2(a, b);
      return true;
    default:
      if (!is_quick(p)) return false;
      *r = numbers::quick_answer(quick_of(p), a, b);
      return *r != 0;
  }
}
// The values of three operands that need no evaluation call, as the operand walk reads
// them: each under its hold (2 bytes) and above the slots pushed before it.
[[gnu::always_inline]] inline bool three_values(const Frame& fr, const Node& n, Ptr* x) {
  Node* k = fr.nodes + n.first;
  for (int i = 0; i < 3; ++i)
    if (!simple_value(fr, k[i], &x[i]) && !pure_operand_above(fr, k[i], 4 + 2 * i, &x[i])) return false;
  return true;
}


// The value of the operand c, a call of such a primitive, as eval_node would give it
// from `extra` bytes above the stack top as it stands (its stack check, the head's cell
// as decoded, then call_known's reads and answer), when known_answer gives it; false,
// having done nothing, otherwise. Only where the value is kept once given: a known
// answer may allocate (CONS) or write (RPLACA, RPLACD, NCONC) and take poll points off
// the countdown (GET), so it is never given a second time.
[[gnu::always_inline]] inline bool known_operand(const Frame& fr, uint16_t v, const Node& c, int extra, Ptr* out) {
  if (!c.alone || stack_low(extra) || head_cell(c, v) != c.cell) return false;
  Ptr a, b = NIL;
  return operand_values(fr, c, extra, &a, &b) && known_answer(c.prim, a, b, out);
}

// Pushes the values of the operands of n, left to right, as eval_operands does, holding
// a position for the walk; returns the count (one more, the last slot unfilled, when a
// throw starts).
[[gnu::always_inline]] inline unsigned eval_operands_of(const Frame& fr, const Node& n) {
  const unsigned count = n.nkids;
  if (count == 0) return 0;
  Node* k = fr.nodes + n.first;
  // The definition's offset, read again after anything that may move code.
  uint16_t v = fr.v();
  HeldPosition hold(v);
  const bool long_walk = count > 63;
  for (unsigned i = 0; i < count; ++i) {
    if (long_walk && (i & 63) == 63 && stack_low()) {
      stack_check_slow();
      v = fr.v();
    }
    Node& c = k[i];
    // A known answer is given as eval_node gives it, with the slot pushed first.
    if (Ptr x; simple_value_at(v, c, &x) || pure_operand_at(fr, v, c, &x) || known_operand(fr, v, c, 2, &x)) {
      push(x);
    } else {
      const uint16_t slot = g_stk.top;
      push(NIL);
      x = eval_at(fr, c, v);
      set_stack_word(slot, x);
      if (throw_in_progress()) return i + 1;
      v = fr.v();
    }
  }
  return count;
}

// The operands of a primitive's call, as call_primitive pushes them: one straight into
// its slot, two simple ones as they are, others by the operand walk.
// The rest after operand_values has given no values.
[[gnu::always_inline]] inline unsigned evaluated_operands(const Frame& fr, const Node& n) {
  if (n.nkids == 1) {
    Node& c = fr.nodes[n.first];
    if (Ptr x; known_operand(fr, fr.v(), c, 2, &x)) {
      push(x);
      return 1;
    }
    const uint16_t slot = g_stk.top;
    push(NIL);
    const Ptr x = eval_at(fr, c, fr.v());
    set_stack_word(slot, x);
    return 1;
  }
  return eval_operands_of(fr, n);
}
[[gnu::always_inline]] inline unsigned primitive_operands(const Frame& fr, const Node& n) {
  if (Ptr a, b; operand_values(fr, n, 0, &a, &b)) {
    push(a);
    if (n.nkids == 2) push(b);
    return n.nkids;
  }
  return evaluated_operands(fr, n);
}

// The known primitive p called on its frame of count arguments from base.
[[gnu::always_inline]] inline Ptr known_on_frame(Prim p, uint16_t base, unsigned count) {
  const Args a{base, uint16_t(count)};
  switch (p) {
    case Prim::Cons: return cons(stack_word(base), stack_word(uint16_t(base + 2)));
    case Prim::List: return conses_bump(count) ? cons_bump_slots(base, count, NIL) : lists::prim_list(a);
    case Prim::Get: return lists::prim_get(a);
    case Prim::Put: return lists::prim_put(a);
    case Prim::Rplaca: return lists::prim_rplaca(a);
    case Prim::Rplacd: return lists::prim_rplacd(a);
    case Prim::Length: return lists::prim_length(a);
    case Prim::Nconc: return lists::prim_nconc(a);
    case Prim::Mapcar: return mapcar_primitive(a);
    default:
      if (is_quick(p)) return numbers::quick_primitive(quick_of(p), a);
      break;
  }
  // The reads (CAR, CDR, CADR, CADDR) answer on any frame.
  Ptr r = NIL;
  known_answer(p, stack_word(base), NIL, &r);
  return r;
}

// + of small integers, answered when every object its fold makes exists already: the
// fold (numbers' plus_fold) keeps the running sum's object at each step, the operand
// itself after a zero sum, the same sum after a zero operand, so a partial sum whose
// object does not exist yet would be made (and could collect) there; the primitive is
// then called instead.
bool small_sum(uint16_t base, unsigned count, Ptr* r) {
  Ptr acc = stack_word(base);
  int32_t sum;
  if (!small_value(acc, &sum)) return false;
  for (unsigned i = 1; i < count; ++i) {
    const Ptr y = stack_word(uint16_t(base + 2 * i));
    int32_t x;
    if (!small_value(y, &x)) return false;
    if (x == 0) continue;
    acc = sum == 0 ? y : existing_small(sum + x);
    if (acc == 0) return false;
    sum += x;
  }
  *r = acc;
  return true;
}

[[gnu::noinline]] Ptr call_primitive_general(const Frame& fr, const Node& n, uint16_t cell);

// A call of a known built-in primitive whose head still holds it: the same operand
// evaluation, then the primitive called by name (or answered from the values alone,
// see known_answer) instead of through the primitive table.
[[gnu::noinline]] Ptr call_known(const Frame& fr, const Node& n) {
  const uint16_t base = g_stk.top;
  if (Ptr a, b = NIL, r; n.nkids <= 2 && operand_values(fr, n, 0, &a, &b)) {
    if (known_answer(n.prim, a, b, &r)) return r;
    push(a);
    if (n.nkids == 2) push(b);
    r = known_on_frame(n.prim, base, n.nkids);
    g_stk.top = base;
    return r;
  }
  if (Ptr x[3]; n.prim == Prim::Put && three_values(fr, n, x)) {
    // PUT of three values: as the operand walk would read them (its hold and slots),
    // then PUT's own answer from them when it needs no frame.
    if (Ptr r; lists::put_compared(x[0], x[1], x[2], &r)) return r;
    push(x[0]);
    push(x[1]);
    push(x[2]);
    const Ptr r = lists::prim_put(Args{base, 3});
    g_stk.top = base;
    return r;
  }
  const unsigned count = n.nkids <= 2 ? evaluated_operands(fr, n) : eval_operands_of(fr, n);
  if (throw_in_progress()) {
    g_stk.top = base;
    return NIL;
  }
  Ptr r = NIL;
  if (n.prim != Prim::Plus) {
    r = known_on_frame(n.prim, base, count);
  } else if (!small_sum(base, count, &r)) {
    r = primitive_for_cell(n.cell)(Args{base, uint16_t(count)});
  }
  g_stk.top = base;
  return r;
}

// A call of the primitive in cell from the node n.
[[gnu::always_inline]] inline Ptr call_primitive_at(const Frame& fr, const Node& n, uint16_t cell) {
  if (n.prim != Prim::None && cell == n.cell) return call_known(fr, n);
  return call_primitive_general(fr, n, cell);
}

Ptr call_primitive_general(const Frame& fr, const Node& n, uint16_t cell) {
  if (n.throws && cell == n.cell) {
    // The built-in THROW of two operands read alone: nothing runs between the reads
    // and the throw, so the slots it would take them from are never looked at.
    Node* k = fr.nodes + n.first;
    if (Ptr tag, value; simple_value(fr, k[0], &tag) && simple_value(fr, k[1], &value)) {
      start_throw(tag, value);
      return NIL;
    }
  }
  PrimitiveFn fn = primitive_for_cell(cell);
  if (fn == nullptr) return eval_form_at(uint16_t(fr.v() + n.rel));
  const uint16_t base = g_stk.top;
  const unsigned count = primitive_operands(fr, n);
  if (throw_in_progress()) {
    g_stk.top = base;
    return NIL;
  }
  Ptr r;
  bool answered;
  if (cell != n.cell)
    answered = answer_inline_at(cell, base, count, &r);
  else if (n.op != Op::None)
    answered = answer(n.op, stack_word(base), count == 2 ? stack_word(uint16_t(base + 2)) : NIL, &r);
  else
    answered = n.answerable && answer_inline_at(cell, base, count, &r);
  if (!answered) r = fn(Args{base, uint16_t(count)});
  g_stk.top = base;
  return r;
}

// The body of f, kept alive by the caller, whose offset is held by the newest
// HeldPosition.
[[gnu::always_inline]] inline Ptr run_pinned(Decoded* f, uint32_t from = 0) {
  if (f->body == kNone) return NIL;
  Frame fr{*f, f->nodes.data(), machine_stack_depth(), load16(g_seg.code + g_stk.msp), g_code_epochs.moves};
  return run_body_inline(fr, f->body, NIL, from);
}

// apply_held for a definition with plain parameters, as many as the arguments: the
// same exchanges of value cells, stack check, body, unbinding and RETURN.
// Binding and unbinding for plain parameters: the value cell of the k-th symbol of the
// lambda list at q (its first word flagged) exchanged with, or restored from, the slot
// base + 2k, in the lambda list's order. N is the count when it is known, 0 otherwise.
template <bool bind, unsigned N>
[[gnu::always_inline]] inline void exchange_cells(uint16_t q, uint16_t base, unsigned n) {
  uint8_t* const code = g_seg.code;
  uint8_t* const cars = g_seg.car;
  const unsigned count = N != 0 ? N : n;
  Ptr s = Ptr(load16(code + q) - 1);
  for (unsigned k = 0; k < count; ++k) {
    uint8_t* slot = code + uint16_t(base + 2 * k);
    if constexpr (bind) {
      const Ptr old = load16(cars + s);
      store16(cars + s, load16(slot));
      store16(slot, old);
    } else {
      store16(cars + s, load16(slot));
    }
    if (k + 1 < count) s = load16(code + uint16_t(q + 2 * (k + 1)));
  }
}
template <bool bind>
[[gnu::always_inline]] inline void exchange_params(uint16_t q, uint16_t base, unsigned n) {
  switch (n) {
    case 0: return;
    case 1: return exchange_cells<bind, 1>(q, base, n);
    case 2: return exchange_cells<bind, 2>(q, base, n);
    case 3: return exchange_cells<bind, 3>(q, base, n);
    case 4: return exchange_cells<bind, 4>(q, base, n);
    default: return exchange_cells<bind, 0>(q, base, n);
  }
}

// `from` as for run_body_inline.
[[gnu::always_inline]] inline Ptr apply_plain(const HeldPosition& def, uint16_t base, unsigned n, Decoded* f,
                                              uint32_t from = 0) {
  exchange_params<true>(uint16_t(def.get() + f->ll), base, n);
  g_stk.top = uint16_t(base + 2 * n);
  StackMark mark = mark_stacks();
  Ptr r;
  try {
    stack_check();
    r = run_pinned(f, from);
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    r = NIL;
  }
  exchange_params<false>(uint16_t(def.get() + f->ll), base, n);
  g_stk.top = base;
  if (throw_in_progress() && throw_tag() == RETURN) return take_throw();
  return r;
}

// The same for fewer arguments than parameters: the parameters past them are bound to
// NIL in slots claimed first, as apply_held binds them; when the stack is low then,
// apply_held binds them all (it unbinds, checks the stack and binds again).
[[gnu::noinline]] Ptr apply_short(const HeldPosition& def, uint16_t base, unsigned n, Decoded* f) {
  for (unsigned k = n; k < f->params; ++k) set_stack_word(uint16_t(base + 2 * k), NIL);
  g_stk.top = uint16_t(base + 2 * f->params);
  if (stack_low()) return apply_held(def, base, n, f);
  return apply_plain(def, base, f->params, f);
}


// ---- Calls answered from their arguments ----
//
// A call of a definition whose body starts with clauses with pure tests (and maybe ends
// after them) may be answered without binding: the tests read the arguments in the frame
// in place of the parameters' value cells (binding would put them there; every other
// cell it leaves alone), and when a true test's clause gives a value that needs nothing
// run (an atom, a quoted datum, a pure call, a throw of two such operands), that value is
// the call's. Nothing is observable on the way:
// - The poll point and the operands come before, as for any call.
// - The stack checks the application would make, through the body's running-value slot
//   and the pure forms' nested checks, are at most leaf_depth above its frame: when that
//   one would fail the ordinary application runs (and fails, or reorganises, as it does).
// - The function cells of the tests' heads are read as the pure nodes read them;
//   anything that is not as decoded (a head redefined, QUOTE replaced, a number past the
//   inline answers) gives no answer, and the ordinary application runs the same forms
//   again from the start, which they cannot tell: they are pure.
// - A throw from the clause is started as THROW starts it; the application it leaves
//   would take it as its value when it is a RETURN, so it is taken here.
// - Errors and the break loop only happen on the ordinary path.

// The value of the pure node n of the definition at v, its parameters' arguments read
// from the slots from base; false when it needs a call. It makes no stack check: the
// caller has made the deepest one it would make.
[[gnu::always_inline]] inline Ptr atom_with_args(const Node& c, uint16_t v, uint16_t base) {
  return c.param != kNoParam ? stack_word(uint16_t(base + 2 * c.param)) : atom_operand(c, v);
}
bool pure_with_args(const Node* nodes, const Node& n, uint16_t v, uint16_t base, Ptr* out) {
  switch (n.kind) {
    case K::Atom:
      *out = atom_with_args(n, v, base);
      return true;
    case K::QuoteOp:
      if (!quote_is_builtin()) return false;
      *out = cw(uint16_t(v + n.rel + 2));
      return true;
    case K::Call: {
      if (head_cell(n, v) != n.cell) return false;
      Ptr a, b = NIL;
      if (!pure_with_args(nodes, nodes[n.first], v, base, &a)) return false;
      if (binary(n.op) && !pure_with_args(nodes, nodes[n.first + 1], v, base, &b)) return false;
      return answer(n.op, a, b, out);
    }
    default:
      return false;
  }
}
bool atom_arg(const Node*, const Node& n, uint16_t v, uint16_t base, Ptr* out) {
  *out = atom_with_args(n, v, base);
  return true;
}
// A form elsewhere read as an operand: no parameter in it.
bool code_word_with_args(const Node*, const Node& n, uint16_t v, uint16_t, Ptr* out) {
  return operand_value(uint16_t(cw(uint16_t(v + n.rel)) & ~1u), out);
}
// The same for a call of op on atoms, and for NOT (or NULL) of one.
template <Op op>
[[gnu::always_inline]] inline bool atoms_with_args(const Node* nodes, const Node& n, uint16_t v, uint16_t base,
                                                   Ptr* out) {
  if (head_cell(n, v) != n.cell) return false;
  const Node* k = nodes + n.first;
  const Ptr a = atom_with_args(k[0], v, base);
  const Ptr b = binary(op) ? atom_with_args(k[1], v, base) : NIL;
  return answer_t<op>(a, b, out);
}
template <Op op>
bool call_atoms_with_args(const Node* nodes, const Node& n, uint16_t v, uint16_t base, Ptr* out) {
  return atoms_with_args<op>(nodes, n, v, base, out);
}
template <Op op>
bool not_atoms_with_args(const Node* nodes, const Node& n, uint16_t v, uint16_t base, Ptr* out) {
  if (head_cell(n, v) != n.cell) return false;
  Ptr r;
  if (!atoms_with_args<op>(nodes, nodes[n.first], v, base, &r)) return false;
  *out = r == NIL ? T : NIL;
  return true;
}

using ArgsFn = bool (*)(const Node*, const Node&, uint16_t, uint16_t, Ptr*);
ArgsFn atoms_args_fn_for(Op op) { SEGLISP_OP_TABLE(call_atoms_with_args); }
ArgsFn not_atoms_args_fn_for(Op op) { SEGLISP_OP_TABLE(not_atoms_with_args); }
#undef SEGLISP_OP_TABLE

// The value a leaf clause (or the end of the leading steps) gives, as leaf_answer.
[[gnu::noinline]] bool leaf_value(const Node* nodes, const LeafClause& c, uint16_t v, uint16_t base, Ptr* out) {
  switch (c.kind) {
    case LV::Ordinary:
      return false;
    case LV::Nil:
      *out = NIL;
      return true;
    case LV::Atom:
      break;
    case LV::Pure:
      return pure_with_args(nodes, nodes[c.node], v, base, out);
    case LV::Quote:
      if (!quote_is_builtin()) return false;
      *out = cw(uint16_t(v + nodes[c.node].rel + 2));
      return true;
    case LV::Throw: {
      // Its operands are atoms or quoted data.
      const Node& x = nodes[c.node];
      if (head_cell(x, v) != x.cell) return false;
      auto read = [&](const Node& k, Ptr* out) {
        if (k.kind == K::Atom) {
          *out = atom_with_args(k, v, base);
          return true;
        }
        *out = cw(uint16_t(v + k.rel + 2));
        return quote_is_builtin();
      };
      Ptr tag, value;
      if (!read(nodes[x.first], &tag) || !read(nodes[x.first + 1], &value)) return false;
      start_throw(tag, value);
      *out = throw_in_progress() && throw_tag() == RETURN ? take_throw() : NIL;
      return true;
    }
  }
  *out = c.param != kNoParam ? stack_word(uint16_t(base + 2 * c.param)) : car(uint16_t(cw(uint16_t(v + c.rel)) & ~1u));
  return true;
}

// The value of the call of f at v on the arguments from base, as its application would
// give it, when its leading clauses decide it from reads alone; false otherwise.
// Otherwise *from is the first step of the body that the application must run: the
// tests before it are false, and evaluating them again would show nothing.
[[gnu::always_inline]] inline bool leaf_answer(const Decoded& f, uint16_t v, uint16_t base, Ptr* out, uint32_t* from) {
  const Node* nodes = f.nodes.data();
  for (const LeafClause* c = f.leaf.data();; ++c) {
    *from = c->step;
    if (c->test != kNone) {
      Ptr t;
      if (!c->test_fn(nodes, nodes[c->test], v, base, &t)) return false;
      if (t == NIL) continue;
    }
    if (c->kind == LV::Atom) {
      *out = c->param != kNoParam ? stack_word(uint16_t(base + 2 * c->param))
                                  : car(uint16_t(cw(uint16_t(v + c->rel)) & ~1u));
      return true;
    }
    return c->kind != LV::Ordinary && leaf_value(nodes, *c, v, base, out);
  }
}

constexpr int16_t kLeafCredit = 1024;

// Counts a try of f's leaves: an answer, or every test found false, gives back credit
// (at most kLeafCredit); anything else takes it.
[[gnu::always_inline]] inline void count_leaf_hit(Decoded* f) {
  if (f->leaf_credit < kLeafCredit) [[unlikely]]
    ++f->leaf_credit;
}
[[gnu::noinline]] void count_leaf_miss(Decoded* f) {
  if (--f->leaf_credit < 0) f->leaf_on = false;
}

// The application of f to its n arguments from base (as many as its parameters) when
// leaf_answer gives it: the frame is dropped as the application drops it.
[[gnu::always_inline]] inline bool leaf_call(const HeldPosition& def, uint16_t base, unsigned n, Decoded* f,
                                             Ptr* out, uint32_t* from) {
  if (int(base) + 2 * int(n) + f->leaf_depth + kStackReserve / 2 >= int(g_stk.msp)) return false;
  if (!leaf_answer(*f, def.get(), base, out, from)) {
    if (*from != f->leaf_end_step) count_leaf_miss(f);
    else count_leaf_hit(f);
    return false;
  }
  count_leaf_hit(f);
  g_stk.top = base;
  return true;
}

// apply_held, or its shortcuts when the form describes the definition's parameters.
[[gnu::always_inline]] inline Ptr apply_decoded(const HeldPosition& def, uint16_t base, unsigned n, Decoded* f) {
  if (!f->plain_params || n > f->params || !current(f)) return apply_held(def, base, n, f);
  if (n < f->params) return apply_short(def, base, n, f);
  uint32_t from = 0;
  if (Ptr r; f->leaf_on && leaf_call(def, base, n, f, &r, &from)) return r;
  return apply_plain(def, base, n, f, from);
}

// The call of f (at v) with the arguments from base, whose leaves have found every
// test false, going on as its body does, with its last step: a call of f itself on
// simple or pure operands. The application would bind, then make that call (2 bytes for
// its running-value slot, 2n for the frame, 2 for the held definition: each level
// 2n + 4 deeper), which would count its poll point, fill its frame from the operands
// and try the leaves again, and so on. Here each level's arguments are read from the
// last ones (in slots above the first frame, which stays as it is), with the checks of
// that level's call made first (the deepest of them, as site_call makes it) and its
// poll point counted. When a level's leaves answer, that is the value, and the poll
// byte is left as those calls would have left it; when anything else would happen (a
// poll falling due, a check failing, a head or operand not as decoded, a leaf needing
// its body) nothing has been changed and the first call goes the ordinary way.
inline bool give_up(Decoded& f, unsigned k) {
  f.tail_skip = k - 1;
  return false;
}
[[gnu::noinline]] bool tail_loop(Decoded& f, uint16_t v, uint16_t base, Ptr* out) {
  if (f.tail_skip != 0) {
    --f.tail_skip;
    return false;
  }
  const Node* nodes = f.nodes.data();
  const Node& t = nodes[f.tail];
  const unsigned n = t.nkids;
  const int level = 2 * int(n) + 4;
  const int deepest = std::max(int(t.site_depth), f.leaf_depth + 2 * int(n) + 2);
  const uint16_t scratch = uint16_t(base + 2 * n);
  const unsigned polls = sysbyte(sv::POLL_COUNTDOWN);
  uint16_t args = base;
  for (unsigned k = 1;; ++k) {
    if (k >= polls || stack_low(int(k) * level + deepest) || head_cell(t, v) != v) return give_up(f, k);
    Ptr next[kSiteOperands];
    for (unsigned i = 0; i < n; ++i)
      if (!f.tail_fns[i](nodes, nodes[t.first + i], v, args, &next[i])) return give_up(f, k);
    for (unsigned i = 0; i < n; ++i) set_stack_word(uint16_t(scratch + 2 * i), next[i]);
    args = scratch;
    uint32_t from;
    if (leaf_answer(f, v, args, out, &from)) {
      set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(polls - k));
      return true;
    }
    if (from != f.tail_step) return give_up(f, k);
  }
}

enum class Site : uint8_t { Answered, Filled, Not };

// A call whose operands are simple or pure, of a definition with leaves (with as many
// parameters as operands, all plain): the operands' values go into the slots from base,
// as the operand walk would push them, but without moving the stack top, without the
// holds for the definition and the walk, and without the checks on the way, which are
// made at once: the deepest of them, and the deepest of the application's through its
// leaves (2 more for the definition's hold, above the frame), must pass first. Nothing
// runs meanwhile, so nothing can see the difference. Then the leaves may answer; when
// they do not, the slots are the frame for the ordinary application (Filled). Not: the
// ordinary call runs from its operands (which are pure: evaluating them again is
// unobservable).
[[gnu::always_inline]] inline Site site_call(const Frame& fr, const Node& n, uint16_t cell, Decoded* callee,
                                             uint16_t base, Ptr* out, uint32_t* from) {
  const unsigned count = n.nkids;
  const int depth = std::max(int(n.site_depth), callee->leaf_depth + 2 * int(count) + 2);
  if (stack_low(depth)) return Site::Not;
  const uint16_t v = fr.v();
  const Node* k = fr.nodes + n.first;
  for (unsigned i = 0; i < count; ++i) {
    const Node& c = k[i];
    Ptr x;
    // A pure call's checks, as the walk makes them: 2 bytes each for the holds of the
    // definition and the walk, and the slots pushed before it.
    if (!simple_value_at(v, c, &x) && (c.call_fn == nullptr || !c.call_fn(fr.nodes, c, v, int(2 * i) + 6, &x)))
      return Site::Not;
    set_stack_word(uint16_t(base + 2 * i), x);
  }
  if (leaf_answer(*callee, cell, base, out, from)) {
    count_leaf_hit(callee);
    return Site::Answered;
  }
  if (*from == callee->leaf_end_step) {
    count_leaf_hit(callee);
    return callee->tail != kNone && tail_loop(*callee, cell, base, out) ? Site::Answered : Site::Filled;
  }
  count_leaf_miss(callee);
  return Site::Filled;
}

[[gnu::noinline]] Ptr call_definition_at(const Frame& fr, Node& n, uint16_t cell) {
  if (poll_due()) {
    {
      HeldPosition hold(fr.v());
      poll_now();
    }
    cell = head_cell(n, fr.v());
  }
  Decoded* callee;
  if (n.cached_cell == cell && n.cached_moves == g_code_epochs.moves) {
    callee = static_cast<Decoded*>(n.cached_form);
  } else {
    const uint16_t p = uint16_t(fr.v() + n.rel);
    const int space = locate(cell);
    if (space < 0) return undefined_from_code(p);
    if (unsigned(space) != current_code_space() || cw(cell) != kTypeLambda ||
        (callee = static_cast<Decoded*>(form_for(cell))) == nullptr || !callee->spread)
      return call_from_code(cell, space, p);
    n.cached_cell = cell;
    n.cached_moves = g_code_epochs.moves;
    n.cached_form = callee;
  }
  const uint16_t base = g_stk.top;
  if (n.site_depth >= 0 && n.nkids == callee->params && callee->leaf_on && callee->plain_params &&
      current(callee)) {
    Ptr r;
    uint32_t from;
    const Site site = site_call(fr, n, cell, callee, base, &r, &from);
    if (site == Site::Answered) return r;
    if (site == Site::Filled) {
      g_stk.top = uint16_t(base + 2 * n.nkids);
      HeldPosition def(cell);
      Pin pin(callee);
      r = apply_plain(def, base, n.nkids, callee, from);
      g_stk.top = base;
      return r;
    }
  }
  HeldPosition def(cell);
  // Kept alive while its operands run, whatever they do to the table.
  Pin pin(callee);
  const unsigned count = eval_operands_of(fr, n);
  if (throw_in_progress()) {
    g_stk.top = base;
    return NIL;
  }
  Ptr r = apply_decoded(def, base, count, callee);
  g_stk.top = base;
  return r;
}

// CATCH of one form, a call of a definition whose leaves may answer it (the CATCH of
// each call of a recursive definition that ends by a THROW, say): the call is made in
// place, as site_call makes it, without the CATCH's holds and the body's walk. What the
// CATCH and its form would do is done, or seen not to matter:
// - The registers are set as they would be at the call (2 bytes deeper on the argument
//   stack for the body's running-value slot, 2 on the machine stack for the CATCH's held
//   position), so every check site_call makes, and eval_node's before it, sees the depth
//   it would see; the words those holds would write are never read before being written
//   again, as for site_call's own skipped holds. A check failing, a poll falling due,
//   the form or its head not as decoded (a special form or built-in redefined, the
//   definition changed or moved) all go the ordinary way with nothing changed.
// - A leaf's THROW is started by leaf_value as THROW starts it (the tag in *THROW-TAG*,
//   the value in the throw word), and catch_end takes it or lets it go on exactly as the
//   CATCH does: a tag that does not match leaves the throw in progress for the caller.
//   Nothing between can allocate, poll, or unwind the C++ stack.
// - When the leaves do not answer, the frame is filled where the ordinary call fills it,
//   and the CATCH's holds and the call's are made as they would be, in the same order,
//   before the body runs.
[[gnu::noinline]] bool catch_leaf_call(const Frame& fr, uint32_t b, const Protect& tag, Ptr* out) {
  const Body body = fr.f.bodies[b];
  if (body.count != 1) return false;
  const Step& s = fr.f.steps[body.first];
  if (!evaluates(s.kind) || !s.last || fr.f.rewrites != g_code_epochs.rewrites) return false;
  Node& c = fr.nodes[s.a];
  // The call's poll point is counted only once the call is made here: the ordinary path
  // counts it itself.
  const uint8_t polls = sysbyte(sv::POLL_COUNTDOWN);
  if (c.kind != K::Call || c.sf != SF::None || c.call_fn != nullptr || c.site_depth < 0 || polls <= 1)
    return false;
  const uint16_t v = fr.v();
  const uint16_t cell = head_cell(c, v);
  if ((cell & 1) || cell < cons_boundary() || c.cached_cell != cell || c.cached_moves != g_code_epochs.moves)
    return false;
  Decoded* callee = static_cast<Decoded*>(c.cached_form);
  if (c.nkids != callee->params || !callee->leaf_on || !callee->plain_params || !current(callee)) return false;
  const uint16_t top = g_stk.top, msp = g_stk.msp;
  const uint16_t base = uint16_t(top + 2);
  g_stk.top = base;
  g_stk.msp = uint16_t(msp - 2);
  set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(polls - 1));
  Ptr r;
  uint32_t from;
  const Site site = site_call(fr, c, cell, callee, base, &r, &from);
  g_stk.top = top;
  g_stk.msp = msp;
  if (site == Site::Not) {
    set_sysbyte(sv::POLL_COUNTDOWN, polls);
    return false;
  }
  if (site == Site::Answered) {
    *out = catch_end(tag[0], r);
    return true;
  }
  HeldPosition form(v);
  StackMark mark = mark_stacks();
  try {
    Protect running(NIL);
    g_stk.top = uint16_t(base + 2 * c.nkids);
    HeldPosition def(cell);
    Pin pin(callee);
    r = apply_plain(def, base, c.nkids, callee, from);
  } catch (ThrowSignal&) {
    restore_stacks(mark);
    r = NIL;
  }
  *out = catch_end(tag[0], r);
  return true;
}

// run_body_of(fr, b, NIL) for a body of one form (the usual CATCH) without the walk.
[[gnu::always_inline]] inline Ptr run_short_body(const Frame& fr, uint32_t b) {
  const Body body = fr.f.bodies[b];
  if (body.count != 1) return run_body_of(fr, b, NIL);
  const Step& s = fr.f.steps[body.first];
  if (!evaluates(s.kind) || !s.last || fr.f.rewrites != g_code_epochs.rewrites) return run_body_of(fr, b, NIL);
  Protect running(NIL);
  return eval_node(fr, fr.nodes[s.a]);
}

// SETQ's pairs from the i-th on, `last` its two slots (the value last assigned, the value
// being assigned).
[[gnu::always_inline]] inline Ptr setq_pairs(const Frame& fr, const Node& n, uint32_t i, Protect& last) {
  const uint32_t* const k = fr.f.kids.data() + n.first;
  for (; i < n.nkids; i += 2) {
    const bool valued = k[i + 1] != kNone;
    const Ptr x = valued ? operand_of(fr, fr.nodes[k[i + 1]]) : NIL;
    if (throw_in_progress()) return NIL;
    const uint16_t var = cw(uint16_t(fr.v() + k[i]));
    if (var != NIL) set_value(var, x);
    last.set(0, x);
    if (!valued) break;
  }
  return last[0];
}

// ---- Steps of bodies and LOOPs decided when decoding ----
//
// A step of a body or LOOP is held (its position on the machine stack) and then
// evaluated by eval_node, which checks the stack, finds the head's cell as it was
// decoded, and dispatches on the node. The steps below are the usual forms of loops, run
// under the same hold with that dispatch made once, and with the holds and slots written
// only where something can look at them.

// known_operand, out of line for the steps.
[[gnu::noinline]] bool known_step_value(const Frame& fr, uint16_t v, const Node& c, int extra, Ptr* out) {
  return known_operand(fr, v, c, extra, out);
}

// A SETQ step. The condensed evaluator holds the step, checks the stack, finds SETQ in
// the head's cell and claims SETQ's two slots before the first value. While the values
// are simple, pure calls, or calls that known_operand answers, nothing can look at the
// stacks (no collection, no error, no Lisp code, no memory access runs), so the hold and
// the slots are made only when a value must be evaluated, from that pair on, with the
// value last assigned in its slot. Such a value's stack check is made at the depth it has
// there: 2 bytes of the step's hold, 4 of the slots, 2 of the hold eval_operand makes for
// the value. Returns false, having done nothing, when the step must go the general way.
[[gnu::always_inline]] inline bool setq_step(const Frame& fr, const Node& n, Ptr* out) {
  if (stack_low(2)) return false;
  const uint16_t v = fr.v();
  if (head_cell(n, v) != n.cell) return false;
  const uint32_t* const k = fr.f.kids.data() + n.first;
  Node* const nodes = fr.nodes;
  Ptr x = NIL;
  for (uint32_t i = 0; i < n.nkids; i += 2) {
    Ptr y = NIL;
    if (k[i + 1] != kNone) {
      Node& c = nodes[k[i + 1]];
      if (!simple_value_at(v, c, &y) && !(c.call_fn != nullptr && !stack_low(8) && c.call_fn(nodes, c, v, 8, &y)) &&
          !(c.alone && known_step_value(fr, v, c, 8, &y))) {
        // Evaluated as operand_of evaluates it once the same reads have given nothing.
        HeldPosition item(v);
        Protect last(x, NIL);
        {
          HeldPosition hold(v);
          y = eval_at(fr, c, v);
        }
        *out = NIL;
        if (throw_in_progress()) return true;
        const uint16_t var = cw(uint16_t(fr.v() + k[i]));
        if (var != NIL) set_value(var, y);
        last.set(0, y);
        *out = i + 2 < n.nkids ? setq_pairs(fr, n, i + 2, last) : y;
        return true;
      }
    }
    x = y;
    const uint16_t var = cw(uint16_t(v + k[i]));
    if (var != NIL) set_value(var, x);
  }
  *out = x;
  return true;
}

// A call of a primitive whose value is dropped or kept as the body's running value:
// under the step's hold, eval_node's stack check and the head's cell as decoded, then the
// primitive's call. A call that known_operand answers is answered without the hold:
// nothing can look at the machine stack meanwhile (its stack check is made 2 bytes
// deeper, where the hold would have put it).
template <bool known>
[[gnu::always_inline]] inline Ptr primitive_step(const Frame& fr, Node& n) {
  const uint16_t v = fr.v();
  if constexpr (known) {
    if (Ptr r; known_step_value(fr, v, n, 2, &r)) return r;
  }
  HeldPosition item(v);
  return eval_at(fr, n, v);
}

// LOOP over the body b of the form n: passes over the steps, each held as the condensed
// evaluator holds it (the specialised ones as above), until the test of an implicit
// clause holds, with a poll point after each pass. Code written in place sends the rest
// to the condensed evaluator from the step about to run.
[[gnu::noinline]] Ptr run_loop(const Frame& fr, const Node& n, uint32_t body) {
  Node* const nodes = fr.nodes;
  const Body b = fr.f.bodies[body];
  const Step* const steps = fr.f.steps.data() + b.first;
  uint32_t exit = kNone, resume = kNone;
  Ptr test = NIL;
  {
    HeldPosition form(fr.v());
    for (bool going = true; going;) {
      for (uint32_t i = 0; i < b.count && going; ++i) {
        const Step& s = steps[i];
        if (fr.f.rewrites != g_code_epochs.rewrites) [[unlikely]] {
          resume = s.rel;
          going = false;
          break;
        }
        switch (s.kind) {
          case S::Skip:
          case S::AtomLast:
            continue;
          case S::Clause:
            // A pure test answers without the hold it would be evaluated under.
            if (pure_operand(fr, nodes[s.a], &test)) {
              if (test != NIL) {
                exit = s.b;
                going = false;
              }
              continue;
            } else {
              HeldPosition item(fr.v());
              test = eval_node(fr, nodes[s.a]);
            }
            if (test != NIL && !throw_in_progress()) {
              exit = s.b;
              going = false;
              continue;
            }
            break;
          case S::Setq:
            if (Ptr x; !setq_step(fr, nodes[s.a], &x)) {
              HeldPosition item(fr.v());
              eval_node(fr, nodes[s.a]);
            }
            break;
          case S::Prim:
            primitive_step<false>(fr, nodes[s.a]);
            break;
          case S::Known:
            primitive_step<true>(fr, nodes[s.a]);
            break;
          case S::Eval: {
            HeldPosition item(fr.v());
            eval_node(fr, nodes[s.a]);
            break;
          }
          case S::Nested: {
            HeldPosition item(fr.v());
            run_body_of(fr, s.a, NIL);
            break;
          }
        }
        if (throw_in_progress()) return NIL;
      }
      if (going && poll_due()) {
        HeldPosition hold(fr.v());
        poll_now();
      }
    }
  }
  if (resume != kNone) return code_entry::loop_resumed(uint16_t(fr.v() + n.rel), uint16_t(fr.v() + resume));
  return run_body_of(fr, exit, test);
}

// A special form's code entry over the decoded form, with the same holds and slots.
[[gnu::noinline]] Ptr run_special(const Frame& fr, const Node& n) {
  Node* const nodes = fr.nodes;
  const uint32_t nk = n.nkids;
  // n.first indexes the node table (IF, AND, OR) or the kid table (the others); only
  // the one the form uses is reached, the other may not even have entries.
  auto ops = [&](uint32_t i) -> Node& { return nodes[n.first + i]; };
  auto k = [&](uint32_t i) { return fr.f.kids[n.first + i]; };
  switch (n.sf) {
    case SF::Cond:
      for (uint32_t i = 0; i < nk; i += 2) {
        Ptr test;
        {
          HeldPosition hold(fr.v());
          Node& t = nodes[k(i)];
          if (!simple_value(fr, t, &test)) test = eval_node(fr, t);
        }
        if (throw_in_progress()) return NIL;
        if (test != NIL) return run_body_of(fr, k(i + 1), test);
      }
      return NIL;
    case SF::If: {
      if (nk == 0) return NIL;
      const Ptr test = operand_of(fr, ops(0));
      if (throw_in_progress() || nk < 2) return NIL;
      if (test == NIL && nk < 3) return NIL;
      Node& branch = test != NIL ? ops(1) : ops(2);
      if (Ptr x; simple_value(fr, branch, &x)) return x;
      return eval_node(fr, branch);
    }
    case SF::And:
    case SF::Or: {
      if (nk == 0) return n.sf == SF::And ? T : NIL;
      for (uint32_t i = 0;; ++i) {
        if (i + 1 == nk) {
          if (Ptr x; simple_value(fr, ops(i), &x)) return x;
          return eval_node(fr, ops(i));
        }
        const Ptr x = operand_of(fr, ops(i));
        if (n.sf == SF::And ? x == NIL || throw_in_progress() : x != NIL || throw_in_progress())
          return n.sf == SF::And ? NIL : x;
      }
    }
    case SF::Setq: {
      Protect last(NIL, NIL);
      return setq_pairs(fr, n, 0, last);
    }
    case SF::Progn:
      return run_body_of(fr, k(0), NIL);
    case SF::Loop:
      return run_loop(fr, n, k(0));
    case SF::Catch: {
      if (nk == 0) return NIL;
      Protect tag(operand_of(fr, nodes[k(0)]));
      if (throw_in_progress()) return NIL;
      if (Ptr x; catch_leaf_call(fr, k(1), tag, &x)) return x;
      HeldPosition form(fr.v());
      StackMark mark = mark_stacks();
      Ptr x;
      try {
        x = run_short_body(fr, k(1));
      } catch (ThrowSignal&) {
        restore_stacks(mark);
        x = NIL;
      }
      return catch_end(tag[0], x);
    }
    case SF::None:
      break;
  }
  return NIL;
}

Ptr eval_node(const Frame& fr, Node& n) {
  const uint16_t v = fr.v();
  const uint16_t p = uint16_t(v + n.rel);
  if (n.kind == K::Call) [[likely]] {
    if (stack_low()) return eval_form_at(p);
    if (Ptr r; n.call_fn != nullptr && n.call_fn(fr.nodes, n, v, 0, &r)) return r;
    const uint16_t cell = fcell(uint16_t(cw(p) - 1));
    if (n.sf != SF::None) return cell == n.cell ? run_special(fr, n) : eval_form_at(p);
    if (cell & 1) return call_primitive_at(fr, n, cell);
    if (cell < cons_boundary()) return eval_form_at(p);
    return call_definition_at(fr, n, cell);
  }
  switch (n.kind) {
    case K::Atom:
      return car(uint16_t(cw(p) & ~1u));
    case K::QuoteOp:
      if (quote_is_builtin()) return cw(uint16_t(p + 2));
      return eval_form_at(p);
    case K::QuoteBody:
      if (quote_is_builtin() && !stack_low()) return cw(uint16_t(p + 2));
      return eval_form_at(p);
    case K::Code:
      return eval_form_at(p);
    case K::CodeWordOp:
      return eval_code_word(uint16_t(cw(p) & ~1u));
    case K::CodeWordBody:
      return eval_form_at(uint16_t(cw(p) & ~1u));
    case K::Call:
      break;
  }
  return NIL;
}

// The body rule over the body b with the running value starting as `start`, as
// run_body does it over the same words, with the same holds. When code has been
// written in place, the rest goes to run_body from the next word on.
Ptr run_body_of(const Frame& fr, uint32_t b, Ptr start) { return run_body_inline(fr, b, start); }
Ptr run_body_inline(const Frame& fr, uint32_t b, Ptr start, uint32_t from) {
  Protect running(start);
  Node* const nodes = fr.nodes;
  for (;;) {
    const Body body = fr.f.bodies[b];
    uint32_t next = kNone;
    for (uint32_t i = from; i < body.count && next == kNone; ++i) {
      const Step& s = fr.f.steps[body.first + i];
      if (fr.f.rewrites != g_code_epochs.rewrites) [[unlikely]]
        return run_body(uint16_t(fr.v() + s.rel), running[0], s.flagged);
      switch (s.kind) {
        case S::Skip:
          break;
        case S::AtomLast:
          return car(uint16_t(cw(uint16_t(fr.v() + s.rel)) & ~1u));
        case S::Prim:
        case S::Known:
          if (!s.last) {
            running.set(0, s.kind == S::Known ? primitive_step<true>(fr, nodes[s.a]) : primitive_step<false>(fr, nodes[s.a]));
            if (throw_in_progress()) return NIL;
            break;
          }
          [[fallthrough]];
        case S::Setq:
          if (Ptr x; !s.last && s.kind == S::Setq && setq_step(fr, nodes[s.a], &x)) {
            if (throw_in_progress()) return NIL;
            running.set(0, x);
            break;
          }
          [[fallthrough]];
        case S::Eval: {
          if (s.last) return eval_node(fr, nodes[s.a]);
          HeldPosition hold(fr.v());
          running.set(0, eval_node(fr, nodes[s.a]));
          if (throw_in_progress()) return NIL;
          break;
        }
        case S::Clause: {
          Ptr test;
          // A pure test answers without the hold it would be evaluated under.
          if (!pure_operand(fr, nodes[s.a], &test)) {
            HeldPosition hold(fr.v());
            test = eval_node(fr, nodes[s.a]);
          }
          if (throw_in_progress()) return NIL;
          if (test == NIL) break;
          // A clause that ends in an atom: its value (reading it runs nothing, so the
          // running value it replaces is never looked at).
          if (s.atom_clause && fr.f.rewrites == g_code_epochs.rewrites)
            return car(uint16_t(cw(uint16_t(fr.v() + s.rel_atom)) & ~1u));
          running.set(0, test);
          next = s.b;
          break;
        }
        case S::Nested: {
          HeldPosition hold(fr.v());
          running.set(0, run_body_of(fr, s.a, running[0]));
          if (throw_in_progress()) return NIL;
          break;
        }
      }
    }
    if (next == kNone) return running[0];
    b = next;
    from = 0;
  }
}

bool atom_operands(const Decoded& f, const Node& n) {
  for (uint32_t i = 0; i < n.nkids; ++i)
    if (f.nodes[n.first + i].kind != K::Atom) return false;
  return true;
}

void finish(Decoded& f) {
  for (Step& s : f.steps) {
    if (s.kind != S::Clause) continue;
    const Body b = f.bodies[s.b];
    if (b.count == 1 && f.steps[b.first].kind == S::AtomLast) {
      s.atom_clause = true;
      s.rel_atom = f.steps[b.first].rel;
    }
  }
  for (Node& n : f.nodes) {
    if (!n.pure) continue;
    if (n.kind != K::Call) {
      n.pure_fn = n.kind == K::Atom ? pure_atom : pure_quote;
      continue;
    }
    n.pure_fn = pure_fn_for(n.op);
    if (atom_operands(f, n)) {
      n.pure_fn = atoms_fn_for(n.op);
    } else if (const Node& c = f.nodes[n.first]; n.op == Op::Not && c.kind == K::Call && atom_operands(f, c)) {
      n.pure_fn = not_atoms_fn_for(c.op);
    }
    n.call_fn = n.pure_fn;
  }
  for (Node& n : f.nodes)
    n.primitive_call = n.kind == K::Call && n.sf == SF::None && (n.cell & 1) && n.call_fn == nullptr;
  for (Step& s : f.steps) {
    if (s.kind != S::Eval) continue;
    const Node& n = f.nodes[s.a];
    if (n.sf == SF::Setq && n.kind == K::Call) s.kind = S::Setq;
    else if (n.primitive_call) s.kind = n.alone ? S::Known : S::Prim;
  }
}


// The deepest stack check the pure_fn of n makes entered `extra` bytes above the depth
// it is answered from (its nested forms' checks, as pure_call makes them; pure_call_atoms
// and pure_not_atoms make the same ones); -1 when it makes none.
int pure_depth(const Decoded& f, const Node& n, int extra) {
  if (n.kind != K::Call || n.call_fn == nullptr) return -1;
  int d = -1;
  for (uint32_t i = 0; i < n.nkids; ++i) {
    const Node& c = f.nodes[n.first + i];
    if (c.kind != K::Call) continue;
    const int at = extra + (binary(n.op) ? 4 + 2 * int(i) : 2);
    d = std::max({d, at, pure_depth(f, c, at)});
  }
  return d;
}

// The call sites whose operands site_call may take (Node::site_depth).
void find_sites(Decoded& f) {
  for (Node& n : f.nodes) {
    if (n.kind != K::Call || n.sf != SF::None || n.op != Op::None || n.nkids == 0 || n.nkids > kSiteOperands)
      continue;
    int d = 0;
    bool simple = true;
    for (uint32_t i = 0; i < n.nkids && simple; ++i) {
      const Node& c = f.nodes[n.first + i];
      if (c.kind == K::Call) {
        simple = c.call_fn != nullptr;
        if (simple) d = std::max(d, 2 * int(i) + 4 + std::max(2, pure_depth(f, c, 2)));
      } else {
        simple = c.kind == K::Atom || c.kind == K::QuoteOp || c.kind == K::CodeWordOp;
      }
    }
    if (simple && d < 0x7000) n.site_depth = int16_t(d);
  }
}

// The leaf description of f at v (Decoded::leaf) from its lambda list's symbols.
// Depths are counted from the application's frame: the stack check before the body (0),
// the body's running-value slot (2), then a pure test's check (2 more, as pure_operand
// makes it) and its nested ones, or a value's check as eval_node starts it.
void find_leaves(Decoded& f, uint16_t v, const std::vector<uint16_t>& params) {
  if (!f.spread || !f.plain_params || f.body == kNone || params.size() >= kNoParam) return;
  for (size_t i = 0; i < params.size(); ++i)
    for (size_t j = i + 1; j < params.size(); ++j)
      if (params[i] == params[j]) return;
  auto param_of = [&](uint16_t rel) {
    const uint16_t w = uint16_t(cw(uint16_t(v + rel)) & ~1u);
    for (size_t k = 0; k < params.size(); ++k)
      if (params[k] == w) return uint8_t(k);
    return kNoParam;
  };
  for (Node& n : f.nodes)
    if (n.kind == K::Atom) n.param = param_of(n.rel);
  const Body b = f.bodies[f.body];
  std::vector<LeafClause> leaf;
  LeafClause end;
  int depth = 0;
  uint32_t i = 0;
  for (; i < b.count; ++i) {
    const Step& s = f.steps[b.first + i];
    if (s.kind == S::Skip) continue;
    if (s.kind == S::AtomLast) {
      end.kind = LV::Atom;
      end.rel = s.rel;
      end.param = param_of(s.rel);
      break;
    }
    if (s.kind != S::Clause || f.nodes[s.a].call_fn == nullptr) break;
    LeafClause c;
    c.test = s.a;
    c.step = i;
    const Node& tn = f.nodes[s.a];
    c.test_fn = pure_with_args;
    if (atom_operands(f, tn))
      c.test_fn = atoms_args_fn_for(tn.op);
    else if (const Node& in = f.nodes[tn.first]; tn.op == Op::Not && in.kind == K::Call && atom_operands(f, in))
      c.test_fn = not_atoms_args_fn_for(in.op);
    depth = std::max({depth, 4, 2 + pure_depth(f, f.nodes[s.a], 2)});
    if (const Body cb = f.bodies[s.b]; cb.count == 1) {
      const Step& t = f.steps[cb.first];
      if (t.kind == S::AtomLast) {
        c.kind = LV::Atom;
        c.rel = t.rel;
        c.param = param_of(t.rel);
      } else if (evaluates(t.kind) && t.last) {
        const Node& x = f.nodes[t.a];
        auto simple = [&](uint32_t k) { return f.nodes[k].kind == K::Atom || f.nodes[k].kind == K::QuoteOp; };
        c.node = t.a;
        if (x.call_fn != nullptr) {
          c.kind = LV::Pure;
          depth = std::max({depth, 2, 2 + pure_depth(f, x, 0)});
        } else if (x.kind == K::QuoteBody) {
          c.kind = LV::Quote;
          depth = std::max(depth, 2);
        } else if (x.throws && x.sf == SF::None && simple(x.first) && simple(x.first + 1)) {
          c.kind = LV::Throw;
          depth = std::max(depth, 2);
        }
      }
    }
    leaf.push_back(c);
  }
  if (i == b.count) end.kind = LV::Nil;
  end.step = i;
  if (leaf.empty() && end.kind == LV::Ordinary) return;
  if (end.kind == LV::Ordinary && i + 1 == b.count) {
    const Step& s = f.steps[b.first + i];
    if (evaluates(s.kind) && s.last && f.nodes[s.a].site_depth >= 0 && f.nodes[s.a].nkids == params.size()) {
      f.tail = s.a;
      f.tail_step = i;
      const Node& t = f.nodes[s.a];
      for (uint32_t k = 0; k < t.nkids; ++k) {
        const Node& c = f.nodes[t.first + k];
        f.tail_fns.push_back(c.kind == K::CodeWordOp ? code_word_with_args
                             : c.kind == K::Atom     ? atom_arg
                             : c.kind == K::Call && atom_operands(f, c) ? atoms_args_fn_for(c.op)
                                                                        : pure_with_args);
      }
    }
  }
  leaf.push_back(end);
  f.leaf_on = true;
  f.leaf_end_step = end.step;
  f.leaf = std::move(leaf);
  f.leaf_depth = depth;
}

}  // namespace

Form* form_for(uint16_t v) {
  if (!g_enabled) return nullptr;
  g_table.sync();
  Table::Entry& e = g_table.find(v);
  if (e.f == nullptr) {
    // A code space added later changes the epoch: the entries made now stay right.
    if (code_space_count() != 1) return nullptr;
    Decoded* f = build(v);
    // The decoding allocates nothing in emulated memory: the entry is still the one.
    e = Table::Entry{v, f != nullptr ? f : &g_no_form};
    ++g_table.count;
  }
  return e.f == &g_no_form ? nullptr : e.f;
}

Ptr run_definition(Form* form) {
  auto* f = static_cast<Decoded*>(form);
  Pin pin(f);
  return run_pinned(f);
}

Form* spread_form(uint16_t cell) {
  if (!g_enabled || locate(cell) != int(current_code_space()) || cw(cell) != kTypeLambda) return nullptr;
  auto* f = static_cast<Decoded*>(form_for(cell));
  return f != nullptr && f->spread ? f : nullptr;
}

Ptr apply_form(Form* form, uint16_t cell, uint16_t base, unsigned n) {
  auto* f = static_cast<Decoded*>(form);
  HeldPosition def(cell);
  Pin pin(f);
  return apply_decoded(def, base, n, f);
}

}  // namespace seglisp::derived
