// The atom hash table and interning. A bucket word is 0 (empty), an atom (the only
// member) or a chain of conses ending in an atom; the newest atom is found first.
// Every atom's print-name record lies right after the previous atom's, so the token
// buffer is always the record in the making at the string free pointer.
#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"

namespace seglisp {

uint16_t hash_name(const uint8_t* b, size_t len) {
  if (len == 0) return 0;
  uint16_t h = 0;
  bool rotate = false;
  for (size_t i = len; i != 0; i /= 2, rotate = !rotate) {
    uint8_t c = b[i - 1];
    if (c >= 0x61) c &= 0xDF;
    if (rotate) c = uint8_t((c >> 3) | (c << 5));
    h = (h + c) & 0x7FF;
    h = uint16_t(((h << 1) | (h >> 10)) & 0x7FF);
  }
  return h;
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
  if (need > free_name_bytes() || (gc_torture() && (token_len() & 7) == 7)) {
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

// Makes an atom of the pending token at the atom end. Allocates.
Ptr make_atom() {
  if (atom_end() >= number_bottom()) {
    // No slot left (an earlier after-check threw "Memory Full"): make room first.
    set_sysbyte(sv::TOKEN_PENDING, 1);
    collect("atom");
    set_sysbyte(sv::TOKEN_PENDING, 0);
  }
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
  if (gc_torture() || free_name_bytes() < 6 || atom_end() == number_bottom()) {
    Protect p(a);
    collect("atom");
    return p[0];
  }
  return a;
}

}  // namespace

Ptr token_intern(bool reader) {
  uint8_t* record = token_record();
  store16(record, token_len());
  uint16_t bucket = hash_name(record + 2, token_len());
  if (Ptr found = search_bucket(bucket, record, same_name)) return found;
  if (reader && value(sym::INPUT_FILE) == NIL && value(sym::IGNORE_CASE) != NIL) {
    if (Ptr found = search_bucket(bucket, record, same_name_ignoring_case)) return found;
  }
  Ptr atom = make_atom();
  if (hash_bucket_word(bucket) == 0) {
    set_hash_bucket_word(bucket, atom);
    return atom;
  }
  // The chain cons may collect, and the collection may sweep atoms of this very bucket:
  // the bucket is read only once the cons exists.
  Protect p(atom);
  Ptr chain = cons(atom, NIL);
  uint16_t rest = hash_bucket_word(bucket);
  if (rest == 0) {
    set_hash_bucket_word(bucket, p[0]);
    return p[0];
  }
  set_cdr(chain, rest);
  set_hash_bucket_word(bucket, chain);
  return p[0];
}

Ptr intern(std::string_view name) {
  token_begin();
  for (char c : name) token_add(uint8_t(c));
  return token_intern(false);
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
