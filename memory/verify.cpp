// The heap check run after every collection in torture mode and in unoptimised builds:
// every boundary in order, every atom, number, cons, stack slot, hash bucket, small
// integer and code word pointing at a live object of the right class.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memory/collect_internal.h"
#include "memory/core/number_tags.h"

namespace seglisp {

using namespace gc;

namespace {

// Walks the whole heap and reports the first inconsistency as text. Each Checker copies the region
// boundaries when it is built, so it describes one moment and must be made anew after anything
// moves them. Its checks return false at the first fault and leave the message in `fault`;
// verify_heap chains them so that the boundaries are proved before any loop runs between them. The
// remaining functions decide whether the check runs and turn a fault into an abort.
struct Checker {
  uint16_t ae = atom_end(), nb = number_bottom(), cb = cons_boundary(),
           ct = sysvar(sv::CONS_TOP);
  std::string fault;

  // Accepts even addresses in the atom range or in the joined number and cons range; the gap from
  // `ae` up to `nb` holds no object.
  bool object(uint16_t p) const {
    if (p & 1) return false;
    if (p >= 0x100 && p < ae) return true;
    return p >= nb && p < ct;
  }
  bool number(uint16_t p) const { return !(p & 1) && p >= nb && p < cb; }
  bool integer(uint16_t p) const { return number(p) && !(cdr(p) & tag::RATIO); }

  // The result is false in every case, so callers can return it directly or put it after `||`. A
  // later fault does not replace the first message.
  bool fail(const char* what, uint32_t where, uint32_t word) {
    if (fault.empty()) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s at %04X: %04X (atom end %04X, numbers %04X, conses %04X..%04X)",
                    what, unsigned(where), unsigned(word), ae, nb, cb, ct);
      fault = buf;
    }
    return false;
  }
  bool pointer(const char* what, uint32_t where, uint16_t p) {
    return object(p) || fail(what, where, p);
  }

  bool boundaries() {
    uint32_t cl = cons_limit_bytes();
    if (!(0x100 <= sysvar(sv::FIRST_COLLECTABLE) && sysvar(sv::FIRST_COLLECTABLE) <= ae &&
          ae <= nb && nb <= cb && cb <= ct && ct <= cl && ct <= 0xFFFE))
      return fail("pointer boundaries out of order", 0, ae);
    // Or-ing the five values tests them together: bit 0 of the result is set if one of them is
    // odd.
    if ((nb | cb | ct | ae | sysvar(sv::FIRST_COLLECTABLE)) & 1) return fail("odd boundary", 0, nb);
    uint16_t cs = sysvar(sv::CODE_START);
    if (cs < cb) return fail("code start below the cons boundary", 0, cs);
    if (!(kArgStackBase <= g_stk.top && g_stk.top <= g_stk.msp && g_stk.msp <= cs))
      return fail("stacks out of order", g_stk.top, g_stk.msp);
    if (sysvar(sv::CODE_TOP) < cs || sysvar(sv::CODE_TOP) > last_code_size_bytes())
      return fail("code top outside the last code space", 0, sysvar(sv::CODE_TOP));
    if (sysvar(sv::STRING_FREE) > sysvar(sv::PN_LIMIT))
      return fail("string free pointer above the print-name limit", 0, sysvar(sv::STRING_FREE));
    if (sysvar(sv::NUM_SPACE_PTR) < sysvar(sv::NUM_FLOOR))
      return fail("number-space pointer below its floor", 0, sysvar(sv::NUM_SPACE_PTR));
    return true;
  }

  // Print-name records must lie end to end in atom order; the first atom's own offset sets the
  // starting point.
  bool atoms() {
    // Built-in records carry their initial function cell in front of the length word.
    uint32_t expect = pname_offset(0x100), end = expect;
    for (uint32_t a = 0x100; a < ae; a += 2) {
      uint16_t p = uint16_t(a);
      if (!pointer("atom value", a, car(p)) || !pointer("property list", a, cdr(p))) return false;
      if (pname_offset(p) != expect) return fail("print-name record out of order", a, pname_offset(p));
      // A record is a two-byte length and then the characters: at 0x10 with length 3 it ends at
      // 0x15. If the next atom is built in, its record is expected at 0x17, after the function
      // cell.
      end = expect + 2 + load16(g_seg.names + expect);
      expect = end + (a + 2 < kFirstCollectableAtom ? 2 : 0);
    }
    if (end != sysvar(sv::STRING_FREE))
      return fail("last print name does not end at the free pointer", end, sysvar(sv::STRING_FREE));
    return true;
  }

  bool numbers() {
    uint32_t nsp = sysvar(sv::NUM_SPACE_PTR);
    for (uint32_t n = nb; n < cb; n += 2) {
      uint16_t p = uint16_t(n);
      if (car(p) != p) return fail("number CAR word is not the number", n, car(p));
      uint16_t t = cdr(p);
      // The tags that pass are the even values 0x100 to 0x10A.
      if (t < 0x100 || t > 0x10A || (t & 1) || (t & 0xE) == 0xE || (t & 0xC) == 0xC)
        return fail("bad number tag", n, t);
      if ((t & 0xC) == 0) {
        uint16_t link = pname_offset(p);
        // The link is stored plus one, so 1 ends the chain and 0x4001 leads to the number at
        // 0x4000. A link of 0 becomes 0xFFFF, which is odd and fails.
        if (link != 1 && !number(uint16_t(link - 1))) return fail("bad small-integer link", n, link);
      } else if (t & tag::RATIO) {
        if (!integer(fcell(p)) || !integer(pname_offset(p)))
          return fail("ratio part is not an integer", n, fcell(p));
      } else {
        uint32_t words = fcell(p), lsw = pname_offset(p);
        // `lsw` is the offset of the highest word. With 3 words and `lsw` 0x2004 the digits start
        // at 0x2000, which must be at least `nsp` + 2. The test against 2 * words comes before the
        // subtraction, which would otherwise wrap.
        if (words < 2 || lsw > 0xFFFE || lsw + 2 < 2 * words || lsw + 2 - 2 * words < nsp + 2)
          return fail("digit words outside the number space", n, uint16_t(lsw));
      }
    }
    return true;
  }

  bool conses() {
    for (uint32_t c = cb; c < ct; c += 2) {
      if (!pointer("CAR", c, car(uint16_t(c))) || !pointer("CDR", c, cdr(uint16_t(c))))
        return false;
    }
    return true;
  }

  bool stack() {
    bool ok = true;
    walk_arg_stack(
        g_stk.top,
        [&](uint8_t* w) {
          uint16_t v = load16(w);
          if (ok && !object(v)) ok = fail("argument-stack slot", uint32_t(w - g_seg.code), v);
        },
        // A code-space mark names the code space left behind, never the one it lies in: a
        // small word that names its own space is a non-pointer, which in another space
        // would cut the collector's walk short.
        [&](unsigned space, uint32_t off, uint16_t v) {
          // With two code spaces, a word of 2 is a proper mark in space 0, but fails in space 1,
          // which it names itself; 4 names space 2 and fails in both.
          if (ok && (v / 2u == space || v / 2u >= code_space_count()))
            ok = fail("argument-stack word taken for a code-space mark", off, v);
        });
    return ok;
  }

  // A bucket holds a lone atom or a cons chain whose last CDR is itself an atom, hence the final
  // comparison after the loop. The guard ends a cyclic chain: 64 KB has only 0x8000 even
  // addresses.
  bool in_bucket(uint16_t atom) const {
    uint16_t w = hash_bucket_word(hash_name(pname_bytes(atom), pname_length(atom)));
    for (int guard = 0; w >= cb && w < ct && guard < 0x8000; ++guard, w = cdr(w))
      if (car(w) == atom) return true;
    return w == atom;
  }

  bool hash_table() {
    uint32_t members = 0;
    for (uint16_t k = 0; k < 2048; ++k) {
      uint16_t w = hash_bucket_word(k);
      if (w == 0) continue;
      for (int guard = 0;; ++guard) {
        if (guard > 0x8000) return fail("cyclic hash chain", k, w);
        uint16_t atom = w;
        bool chain = w >= cb && w < ct && !(w & 1);
        if (chain) atom = car(w);
        if (!(atom >= 0x100 && atom < ae && !(atom & 1))) return fail("hash member is not a symbol", k, atom);
        // Since a symbol counts only in the bucket its name hashes to, it cannot be counted in two
        // buckets.
        if (hash_name(pname_bytes(atom), pname_length(atom)) != k)
          return fail("symbol in the wrong hash bucket", k, atom);
        ++members;
        if (!chain) break;
        w = cdr(w);
      }
    }
    // A new atom is entered into its bucket after its own allocation check, which may
    // collect: the newest atom alone may still be missing.
    uint32_t atoms = uint32_t(ae - 0x100) / 2;
    // With `ae` at 0x1000 there are 1920 atoms; a count of 1919 passes only if the atom at 0xFFE
    // is the one absent from its bucket.
    if (members != atoms && !(members + 1 == atoms && !in_bucket(uint16_t(ae - 2))))
      return fail("hash table does not hold every symbol", members, ae);
    return true;
  }

  bool small_ints() {
    for (uint16_t b = 0; b < 512; ++b) {
      uint16_t w = load16(g_seg.code + 2 * b);
      for (int guard = 0; w != 0; ++guard) {
        // number(w) has to come before the tag is read through cdr(w).
        if (guard > 0x8000 || !number(w) || (cdr(w) & 0xC) != 0)
          return fail("bad small-integer chain", b, w);
        if (small_int_bucket(fcell(w), cdr(w) & tag::NEGATIVE) != b)
          return fail("small integer in the wrong bucket", b, w);
        // Undoing the plus-one turns the end link 1 into 0, which stops the loop.
        w = uint16_t(pname_offset(w) - 1);
      }
    }
    // The loop above accepts empty buckets, so this is what insists that bucket 0 is headed by the
    // integer 0.
    if (!integer(load16(g_seg.code)) || fcell(load16(g_seg.code)) != 0)
      return fail("bucket 0 does not start with 0", 0, load16(g_seg.code));
    return true;
  }

  bool code() {
    uint16_t start = sysvar(sv::CODE_START);
    for (unsigned i = 0; i < code_space_count(); ++i) {
      const uint8_t* base = code_space_base(i);
      uint32_t top = code_space_top(i);
      bool ok = true;
      // The callback has no way to stop the walk, so after a fault it returns at once for the
      // remaining words.
      for_each_code_word(base, start, top, [&](uint32_t off, uint16_t w, bool datum) {
        if (!ok) return;
        if (datum)
          ok = pointer("quoted datum in code", off, w);
        else if (w < cb && uint16_t(w & ~1u) >= ae && !number(uint16_t(w & ~1u)))
          ok = fail("code word names no object", off, w);
      });
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace

// Returns an empty string for a sound heap. The result of code() can be dropped because its fault
// is already in `c.fault`.
std::string verify_heap() {
  Checker c;
  if (c.boundaries() && c.atoms() && c.numbers() && c.conses() && c.stack() && c.hash_table() &&
      c.small_ints())
    c.code();
  return c.fault;
}

// Checks the boundaries alone, without walking objects, and discards the message.
bool heap_boundaries_sound() {
  Checker c;
  return c.boundaries();
}

namespace gc {

// GCC and Clang define __OPTIMIZE__ when optimising, so a build with it or NDEBUG checks only in
// torture mode.
bool verify_wanted() {
#if !defined(NDEBUG) && !defined(__OPTIMIZE__)
  return true;
#else
  return gc_torture_on();
#endif
}

// `when` completes the phrase "heap check failed", so pass words that read on from it.
void verify_or_abort(const char* when) {
  std::string fault = verify_heap();
  if (fault.empty()) return;
  std::fprintf(stderr, "seglisp: heap check failed %s: %s\n", when, fault.c_str());
  std::abort();
}

}  // namespace gc

}  // namespace seglisp
