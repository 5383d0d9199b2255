// The atom hash table and interning. A bucket word is 0 (empty), an atom (the only
// member) or a chain of conses ending in an atom; the newest atom is found first.
// Every atom's print-name record lies right after the previous atom's, so the token
// buffer is always the record in the making at the string free pointer.
//
// The bucket hash looks at a few characters only, so names that differ elsewhere share
// long chains. Exact interning therefore looks a name up in a side index in host memory
// first: every atom of the buckets by a hash of its whole name. The buckets stay the
// truth; the index is dropped whenever they may have changed behind its back (a
// collection that freed atoms, a resize, an image, the cold start, a program's own
// writes to memory, a bucket word that is not the one the index saw) and is rebuilt from
// them by the next interning.
#include <cstring>
#include <vector>

#include "memory/collect_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/bus.h"

namespace seglisp {

namespace {
// The bytes as the hash takes them: a byte from 0x61 up loses its bit 0x20, and every
// second sampled byte is then rotated right by 3 within the byte.
struct HashBytes {
  uint8_t plain[256], rotated[256];
  constexpr HashBytes() : plain(), rotated() {
    for (unsigned c = 0; c < 256; ++c) {
      unsigned f = c >= 0x61 ? c & 0xDF : c;
      plain[c] = uint8_t(f);
      rotated[c] = uint8_t((f >> 3) | (f << 5));
    }
  }
};
constexpr HashBytes kHashBytes;
// A one-character name samples its one character: the bucket is that byte folded as the
// hash folds it, rotated left by one within 11 bits.
inline uint16_t one_char_bucket(uint8_t c) { return uint16_t(kHashBytes.plain[c] << 1); }
inline unsigned hash_step(unsigned h, unsigned c) {
  h = (h + c) & 0x7FF;
  return ((h << 1) | (h >> 10)) & 0x7FF;
}
}  // namespace

// The characters at positions len, len/2, len/4, .. 1 take part, alternately plain and
// rotated.
uint16_t hash_name(const uint8_t* b, size_t len) {
  unsigned h = 0;
  for (size_t i = len; i != 0; i /= 4) {
    h = hash_step(h, kHashBytes.plain[b[i - 1]]);
    if (i < 2) break;
    h = hash_step(h, kHashBytes.rotated[b[i / 2 - 1]]);
  }
  return uint16_t(h);
}

uint16_t hash_bucket_word(uint16_t bucket) {
  return load16(g_seg.psp + kHashTableOffset + 2 * bucket);
}
void set_hash_bucket_word(uint16_t bucket, uint16_t word) {
  store16(g_seg.psp + kHashTableOffset + 2 * bucket, word);
}

// ---- The token buffer ----

namespace {
uint16_t& token_len() {
  static uint16_t n = 0;
  return n;
}
uint8_t* token_record() { return g_seg.names + sysvar(sv::STRING_FREE); }
}  // namespace

void token_begin() {
  token_len() = 0;
  store16(token_record(), 0);
}

void token_add(uint8_t byte) {
  // The pending record occupies length + 2 bytes at the string free pointer.
  size_t need = size_t(token_len()) + 3;
  // Torture mode also collects every 8th character, so the pending token moves often.
  if (need > free_name_bytes() || (!alloc::g_plain && gc_torture() && (token_len() & 7) == 7)) {
    set_sysbyte(sv::TOKEN_PENDING, 1);
    store16(token_record(), token_len());
    collect("token");
    set_sysbyte(sv::TOKEN_PENDING, 0);
    if (need > free_name_bytes()) error_throw(ERR_MEMORY_FULL);
  }
  token_record()[2 + token_len()] = byte;
  ++token_len();
  store16(token_record(), token_len());
}

namespace {
// Appends bytes to the token. While torture mode is off and the whole run fits below the
// print-name limit, no character of it would collect, so it is copied at once; otherwise
// character by character, collecting where token_add does.
void token_add_bytes(const uint8_t* bytes, size_t n) {
  if (alloc::g_plain && size_t(token_len()) + n + 2 <= free_name_bytes()) {
    // Names are short: a plain loop beats the library call.
    uint8_t* to = token_record() + 2 + token_len();
    for (size_t i = 0; i < n; ++i) to[i] = bytes[i];
    token_len() = uint16_t(token_len() + n);
    store16(token_record(), token_len());
    return;
  }
  for (size_t i = 0; i < n; ++i) token_add(bytes[i]);
}
}  // namespace

size_t token_length() { return token_len(); }
uint8_t* token_bytes() { return token_record() + 2; }

// ---- Interning ----

namespace {

bool same_name(Ptr atom, const uint8_t* record) {
  const uint8_t* r = g_seg.names + pname_offset(atom);
  uint16_t len = load16(record);
  return std::memcmp(r, record, size_t(len) + 2) == 0;
}

uint8_t fold(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c; }

bool same_name_ignoring_case(Ptr atom, const uint8_t* record) {
  uint16_t len = load16(record);
  if (len == 0 || pname_length(atom) != len) return false;
  const uint8_t* a = pname_bytes(atom);
  for (uint16_t i = 0; i < len; ++i)
    if (fold(a[i]) != fold(record[2 + i])) return false;
  return true;
}

// ---- The side index ----

constexpr unsigned kBuckets = 2048;
// A chain longer than this (only a program writing over the chains makes one) leaves the
// index unbuilt, and interning walks the chains as they are.
constexpr unsigned kChainLimit = 0x8000;

// The whole name by words: eight bytes at a time, and a tail of one to seven bytes read
// as two overlapping words (every byte of it counts, none outside the name is read).
inline uint64_t load_u64(const uint8_t* b) {
  uint64_t w;
  std::memcpy(&w, b, 8);
  return w;
}
inline uint32_t load_u32(const uint8_t* b) {
  uint32_t w;
  std::memcpy(&w, b, 4);
  return w;
}
// One mixing step: the two halves of a 128-bit product, so that every bit of the word
// reaches the low bits the index probes with.
inline uint64_t mix(uint64_t h, uint64_t w) {
  const unsigned __int128 m = (unsigned __int128)(h ^ w) * 0x9E3779B97F4A7C15ull;
  return uint64_t(m) ^ uint64_t(m >> 64);
}
uint32_t name_key(const uint8_t* b, size_t len) {
  uint64_t h = len;
  for (; len >= 8; b += 8, len -= 8) h = mix(h, load_u64(b));
  uint64_t tail = 0;
  if (len >= 4)
    tail = load_u32(b) | uint64_t(load_u32(b + len - 4)) << 32;
  else if (len > 0)
    tail = b[0] | unsigned(b[len / 2]) << 8 | unsigned(b[len - 1]) << 16;
  h = mix(h, tail);
  return uint32_t(h >> 32) ^ uint32_t(h);
}

class NameIndex {
 public:
  // True while the index holds exactly the atoms of the buckets.
  bool in_sync() const {
    return m_valid && m_writes == platform::bus_write_count() &&
           std::memcmp(m_heads, hash_table_words_here(), sizeof m_heads) == 0;
  }
  // In step with the buckets for this one (no side effects, unlike usable()).
  bool fresh(uint16_t bucket) const {
    return m_valid && m_writes == platform::bus_write_count() &&
           m_heads[bucket] == hash_bucket_word(bucket);
  }
  bool usable(uint16_t bucket) {
    if (fresh(bucket)) return true;
    // A few names are looked up in the chains before the index is built again, so that
    // a run that interns little after each collection does not rebuild it each time.
    if (m_valid) m_waiting = 0;
    m_valid = false;
    if (m_waiting < kLookupsBeforeRebuild) {
      ++m_waiting;
      return false;
    }
    m_waiting = 0;
    return rebuild();
  }
  void forget() {
    m_valid = false;
    m_waiting = 0;
  }
  // The one-character atom of a code, or 0 when the index has not met it yet. Only
  // meaningful while usable() holds for its bucket.
  Ptr one_char(uint8_t c) const { return m_chars[c]; }
  // The one-character atoms of n codes into `out`, all or none: false when one of them
  // is not known (its bucket not in step, or the index has not met it yet). The index's
  // own state is checked once for all of them.
  bool one_chars(const uint8_t* codes, size_t n, Ptr* out) const {
    if (!m_valid || m_writes != platform::bus_write_count()) return false;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = codes[i];
      const uint16_t bucket = one_char_bucket(c);
      if (m_heads[bucket] != hash_bucket_word(bucket) || (out[i] = m_chars[c]) == 0) return false;
    }
    return true;
  }
  // The collection moved chain conses but kept every atom where it was.
  void take_heads() { std::memcpy(m_heads, hash_table_words_here(), sizeof m_heads); }

  // The atom of this name, or 0 when the buckets hold none.
  Ptr find(uint32_t key, const uint8_t* name, size_t len) {
    for (uint32_t i = key & m_mask;; i = (i + 1) & m_mask) {
      const Slot& e = m_slots[i];
      if (e.atom == 0) return 0;
      if (e.key == key && pname_length(e.atom) == len &&
          std::memcmp(pname_bytes(e.atom), name, len) == 0) {
        if (len == 1) m_chars[name[0]] = e.atom;
        return e.atom;
      }
    }
  }
  // A new atom entered at the head of its bucket.
  void added(Ptr atom, uint32_t key, uint16_t bucket) {
    if (!m_valid) return;
    m_heads[bucket] = hash_bucket_word(bucket);
    insert(atom, key);
    if (pname_length(atom) == 1) m_chars[pname_bytes(atom)[0]] = atom;
  }

 private:
  struct Slot {
    uint32_t key;
    uint16_t atom;  // 0: empty
  };
  static const uint8_t* hash_table_words_here() { return g_seg.psp + kHashTableOffset; }

  void insert(Ptr atom, uint32_t key) {
    if (2 * (m_count + 1) > m_slots.size()) grow();
    uint32_t i = key & m_mask;
    while (m_slots[i].atom != 0) i = (i + 1) & m_mask;
    m_slots[i] = Slot{key, atom};
    ++m_count;
  }
  // The same unless the index holds the name already; one probe sequence for both.
  void insert_new(Ptr atom, uint32_t key, const uint8_t* name, size_t len) {
    if (2 * (m_count + 1) > m_slots.size()) grow();
    uint32_t i = key & m_mask;
    for (; m_slots[i].atom != 0; i = (i + 1) & m_mask) {
      const Slot& e = m_slots[i];
      if (e.key == key && pname_length(e.atom) == len &&
          std::memcmp(pname_bytes(e.atom), name, len) == 0)
        return;
    }
    m_slots[i] = Slot{key, atom};
    ++m_count;
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 1024 : 2 * old.size(), Slot{0, 0});
    m_mask = uint32_t(m_slots.size() - 1);
    m_count = 0;
    for (const Slot& e : old)
      if (e.atom != 0) insert(e.atom, e.key);
  }
  // An atom of a chain: the first one of a name counts, as the chain search finds it.
  void enter(Ptr atom) {
    if (atom < NIL || atom >= atom_end() || (atom & 1)) return;
    uint16_t len = pname_length(atom);
    const uint8_t* name = pname_bytes(atom);
    insert_new(atom, name_key(name, len), name, len);
  }
  bool rebuild() {
    m_valid = false;
    std::fill(std::begin(m_chars), std::end(m_chars), Ptr(0));
    std::fill(m_slots.begin(), m_slots.end(), Slot{0, 0});
    m_count = 0;
    if (m_slots.empty()) grow();
    for (unsigned b = 0; b < kBuckets; ++b) {
      uint16_t w = hash_bucket_word(uint16_t(b));
      if (w == 0) continue;
      unsigned n = 0;
      for (; is_cons(w); w = cdr(w)) {
        if (++n > kChainLimit) return false;
        enter(car(w));
      }
      enter(w);
    }
    std::memcpy(m_heads, hash_table_words_here(), sizeof m_heads);
    m_writes = platform::bus_write_count();
    m_valid = true;
    return true;
  }

  static constexpr unsigned kLookupsBeforeRebuild = 16;
  std::vector<Slot> m_slots;
  uint32_t m_mask = 0, m_count = 0;
  unsigned m_waiting = 0;
  uint16_t m_heads[kBuckets] = {};
  Ptr m_chars[256] = {};
  uint64_t m_writes = 0;
  bool m_valid = false;
};

// Constant-initialised, so that the hot paths reach it without a guard.
constinit NameIndex g_name_index;
inline NameIndex& name_index() { return g_name_index; }

template <class Match>
Ptr search_bucket(uint16_t bucket, const uint8_t* record, Match match) {
  uint16_t w = hash_bucket_word(bucket);
  if (w == 0) return 0;
  while (is_cons(w)) {
    if (match(car(w), record)) return car(w);
    w = cdr(w);
  }
  return match(w, record) ? w : 0;
}

// The atom at the atom end takes the pending token as its print name; nothing is checked.
Ptr commit_token_as_atom() {
  Ptr a = atom_end();
  uint16_t off = sysvar(sv::STRING_FREE);
  set_value(a, a);
  set_plist(a, NIL);
  set_fcell(a, kUndefinedDescriptor);
  set_pname_offset(a, off);
  set_sysvar(sv::STRING_FREE, uint16_t(off + 2 + token_len()));
  token_len() = 0;
  recompute_string_limits();
  set_sysvar(sv::ATOM_END, uint16_t(a + 2));
  return a;
}

// Makes an atom of the pending token at the atom end. Allocates.
Ptr make_atom() {
  if (atom_end() >= number_bottom()) {
    // No slot left (an earlier after-check threw "Memory Full"): make room first.
    set_sysbyte(sv::TOKEN_PENDING, 1);
    collect("atom");
    set_sysbyte(sv::TOKEN_PENDING, 0);
  }
  Ptr a = commit_token_as_atom();
  // While torture mode is known to be off, asking it would only say no.
  if ((!alloc::g_plain && gc_torture()) || free_name_bytes() < 6 ||
      atom_end() == number_bottom()) {
    Protect p(a);
    collect("atom");
    return p[0];
  }
  return a;
}

}  // namespace

namespace {

// The atom the buckets hold under this name (exactly, or for the reader also ignoring
// case), or 0. The record is the token's, its length word written.
Ptr look_up(uint16_t bucket, uint32_t key, const uint8_t* record, bool reader) {
  NameIndex& index = name_index();
  if (index.usable(bucket)) {
    if (Ptr found = index.find(key, record + 2, load16(record))) return found;
  } else if (Ptr found = search_bucket(bucket, record, same_name)) {
    return found;
  }
  if (reader && value(sym::INPUT_FILE) == NIL && value(sym::IGNORE_CASE) != NIL) {
    if (Ptr found = search_bucket(bucket, record, same_name_ignoring_case)) return found;
  }
  return 0;
}

// Makes an atom of the pending token and enters it at the head of its bucket.
Ptr add_atom(uint16_t bucket, uint32_t key) {
  NameIndex& index = name_index();
  Ptr atom = make_atom();
  if (hash_bucket_word(bucket) == 0) {
    set_hash_bucket_word(bucket, atom);
    index.added(atom, key, bucket);
    return atom;
  }
  if (conses_bump(1)) {
    // A cons that cannot collect.
    set_hash_bucket_word(bucket, cons_bump(atom, hash_bucket_word(bucket)));
    index.added(atom, key, bucket);
    return atom;
  }
  // The chain cons may collect, and the collection may sweep atoms of this very bucket:
  // the bucket is read only once the cons exists.
  Protect p(atom);
  Ptr chain = cons(atom, NIL);
  uint16_t rest = hash_bucket_word(bucket);
  if (rest == 0) {
    set_hash_bucket_word(bucket, p[0]);
  } else {
    set_cdr(chain, rest);
    set_hash_bucket_word(bucket, chain);
  }
  index.added(p[0], key, bucket);
  return p[0];
}

}  // namespace

Ptr token_intern(bool reader) {
  uint8_t* record = token_record();
  store16(record, token_len());
  uint16_t bucket = hash_name(record + 2, token_len());
  const uint32_t key = name_key(record + 2, token_len());
  if (Ptr found = look_up(bucket, key, record, reader)) return found;
  return add_atom(bucket, key);
}

namespace gc {
void forget_atom_index() { name_index().forget(); }
bool atom_index_in_sync() { return name_index().in_sync(); }
void keep_atom_index() { name_index().take_heads(); }
}  // namespace gc

namespace {

// Names are short: whole words, then the tail, instead of a library call or a byte loop.
// Writes exactly the n bytes.
inline void copy_name(uint8_t* to, const uint8_t* from, size_t n) {
  for (; n >= 8; to += 8, from += 8, n -= 8) std::memcpy(to, from, 8);
  if (n & 4) std::memcpy(to, from, 4), to += 4, from += 4;
  if (n & 2) std::memcpy(to, from, 2), to += 2, from += 2;
  if (n & 1) *to = *from;
}

// A name the index knows to be missing, made into an atom and entered in its bucket when
// nothing on the way can collect: torture mode off, room for the print name with the
// margin make_atom's after-check asks for, an atom slot to spare, and the chain cons (for
// a bucket with members) taking the bump. The same words and the same allocations as the
// way through the token, make_atom and add_atom. 0 when it cannot be taken.
Ptr add_atom_at_once(const uint8_t* bytes, size_t n, uint16_t bucket, uint32_t key) {
  if (!alloc::g_plain || n + 8 > free_name_bytes() || uint32_t(atom_end()) + 2 >= number_bottom())
    return 0;
  const uint16_t head = hash_bucket_word(bucket);
  if (head != 0 && !conses_bump(1)) return 0;
  uint8_t* record = token_record();
  copy_name(record + 2, bytes, n);
  store16(record, uint16_t(n));
  token_len() = uint16_t(n);
  const Ptr atom = commit_token_as_atom();
  set_hash_bucket_word(bucket, head == 0 ? atom : cons_bump(atom, head));
  name_index().added(atom, key, bucket);
  return atom;
}

// Interning a name that the index, when usable for its bucket (`indexed`), did not hold.
Ptr intern_missing(const uint8_t* bytes, size_t n, uint16_t bucket, uint32_t key, bool indexed) {
  token_begin();
  const uint16_t collections = sysvar(sv::GC_COUNT);
  token_add_bytes(bytes, n);
  if (collections != sysvar(sv::GC_COUNT)) {
    // Building the token collected: the buckets are asked again.
    if (Ptr found = look_up(bucket, key, token_record(), false)) return found;
  } else if (!indexed) {
    if (Ptr found = search_bucket(bucket, token_record(), same_name)) return found;
  }
  return add_atom(bucket, key);
}

}  // namespace

Ptr intern(std::string_view name) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const size_t n = name.size();
  if (n > 0xFFFF) {
    // Longer than any print name: the token fills the string space and stops there.
    token_begin();
    for (uint8_t c : name) token_add(c);
    return token_intern(false);
  }
  // A name that exists is found without building the token.
  const uint16_t bucket = hash_name(bytes, n);
  const uint32_t key = name_key(bytes, n);
  NameIndex& index = name_index();
  const bool indexed = index.usable(bucket);
  if (indexed) {
    if (Ptr found = index.find(key, bytes, n)) return found;
    if (Ptr made = add_atom_at_once(bytes, n, bucket, key)) return made;
  }
  return intern_missing(bytes, n, bucket, key, indexed);
}

namespace {
[[gnu::noinline]] Ptr intern_char_slowly(uint8_t c, uint16_t bucket) {
  NameIndex& index = name_index();
  const uint32_t key = name_key(&c, 1);
  const bool indexed = index.usable(bucket);
  if (indexed) {
    if (Ptr found = index.find(key, &c, 1)) return found;
    if (Ptr made = add_atom_at_once(&c, 1, bucket, key)) return made;
  }
  return intern_missing(&c, 1, bucket, key, indexed);
}
}  // namespace

Ptr known_char_atom(uint8_t c) {
  return name_index().fresh(one_char_bucket(c)) ? name_index().one_char(c) : 0;
}

bool known_char_atoms(const uint8_t* codes, size_t n, Ptr* out) {
  return name_index().one_chars(codes, n, out);
}

Ptr intern_char(uint8_t c) {
  if (Ptr found = known_char_atom(c)) return found;
  return intern_char_slowly(c, one_char_bucket(c));
}

Ptr find_atom(std::string_view name) {
  uint16_t bucket = hash_name(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  uint16_t w = hash_bucket_word(bucket);
  auto matches = [&](Ptr a) {
    return pname_length(a) == name.size() &&
           std::memcmp(pname_bytes(a), name.data(), name.size()) == 0;
  };
  if (w == 0) return 0;
  while (is_cons(w)) {
    if (matches(car(w))) return car(w);
    w = cdr(w);
  }
  return matches(w) ? w : 0;
}

}  // namespace seglisp
