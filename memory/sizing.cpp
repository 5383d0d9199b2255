// Segment sizing: how a squeezed heap is spread over the usable memory, driven by the
// demand fractions (the shares of recent allocation that went to the pointer gap and to
// the string space), and the collector's decision to resize. All sizes in paragraphs.
#include <algorithm>

#include "memory/collect_internal.h"

namespace seglisp::gc {

namespace {

constexpr int32_t kMaxSegment = 0x1000;   // 64 KB
constexpr int32_t kMaxString = 0x2000;    // 128 KB
constexpr int kCodeStartRounds = 256;     // the code-start check converges long before

uint16_t size_word(unsigned i) { return kernel_word(uint16_t(kpos::SIZE_TABLE + 2 * i)); }

}  // namespace

HeapSizes read_size_table() {
  HeapSizes s;
  s.kernel_paras = size_word(1);
  s.string_paras = size_word(2);
  s.atom_paras = size_word(3);
  s.cons_paras = size_word(4);
  s.code_spaces = std::clamp<unsigned>(size_word(5), 1, kMaxCodeSpaces);
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i) s.code_paras[i] = size_word(6 + i);
  s.cons_boundary_words = int16_t(size_word(12));
  return s;
}

void write_size_table(const HeapSizes& s) {
  const uint16_t words[13] = {kSizeTableSignature, uint16_t(s.kernel_paras), uint16_t(s.string_paras),
                              uint16_t(s.atom_paras), uint16_t(s.cons_paras), uint16_t(s.code_spaces),
                              uint16_t(s.code_spaces > 0 ? s.code_paras[0] : 0), uint16_t(s.code_spaces > 1 ? s.code_paras[1] : 0),
                              uint16_t(s.code_spaces > 2 ? s.code_paras[2] : 0), uint16_t(s.code_spaces > 3 ? s.code_paras[3] : 0),
                              uint16_t(s.code_spaces > 4 ? s.code_paras[4] : 0), uint16_t(s.code_spaces > 5 ? s.code_paras[5] : 0),
                              uint16_t(s.cons_boundary_words)};
  for (unsigned i = 0; i < 13; ++i) set_kernel_word(uint16_t(kpos::SIZE_TABLE + 2 * i), words[i]);
}

HeapSizes squeezed_sizes_of_live_heap() {
  HeapSizes s;
  s.kernel_paras = read_size_table().kernel_paras;
  uint32_t gap = uint32_t(number_bottom() - atom_end()) & ~15u;
  uint32_t code_gap = g_stk.msp - g_stk.top;
  uint32_t f = (string_gap_bytes() / 2) / 8;
  s.string_paras = int32_t(sysvar(sv::NUM_WINDOW_PARA)) - int32_t(f) + 0x1000 - int32_t(sysvar(sv::STRING_PARA));
  s.atom_paras = int32_t((cons_boundary() - gap) / 16);
  s.cons_paras = int32_t((sysvar(sv::CONS_TOP) - gap + 15) / 16);
  s.code_spaces = code_space_count();
  for (unsigned i = 0; i < s.code_spaces; ++i)
    s.code_paras[i] = int32_t((uint32_t(code_space_top(i)) + 2 - code_gap + 15) / 16);
  int32_t cb_sq = int32_t(cons_boundary() - gap);
  int32_t cs_sq = int32_t(sysvar(sv::CODE_START)) - int32_t(code_gap);
  s.cons_boundary_words = (cb_sq + 1) / 2 - (cs_sq + 1) / 2;
  return s;
}

bool compute_sizes(const HeapSizes& in, SizingResult& out) {
  init_fractions_once();
  const int64_t fa = kernel_word(kword::FRACTION_GAP);
  const int64_t fs = kernel_word(kword::FRACTION_STRING);
  const int64_t need = kernel_word(kword::NUMBER_NEED);
  const int64_t one = 0x10000;
  const int64_t denom = std::max<int64_t>(one - fa / 2 - fs, 1);
  const int64_t M = int64_t(memory_top_paragraph()) - (int64_t(kernel_paragraph()) + in.kernel_paras);
  if (M < 0) return false;
  const unsigned n = in.code_spaces;
  int64_t A = in.atom_paras, C = in.cons_paras, S = in.string_paras, W = in.cons_boundary_words;
  int64_t P[kMaxCodeSpaces];
  for (unsigned i = 0; i < n; ++i) P[i] = in.code_paras[i] + 0x10;
  auto sum_p = [&] {
    int64_t t = 0;
    for (unsigned i = 0; i < n; ++i) t += P[i];
    return t;
  };
  const int64_t G = (kMaxSegment - C) * fa / denom;
  const int64_t maxdata = 0x4000 + 2 * A + std::max<int64_t>(0x10, G);
  const int64_t avail = std::min(M, maxdata + sum_p() + 0x1000);
  int64_t gap = std::max<int64_t>(avail / 32, 0x41);
  const int64_t spare = avail - (2 * C + 2 * A + S + sum_p());
  if (spare < 0) return false;
  gap = std::min(gap, spare);
  int64_t code_gap = 0;
  int64_t data = 0, ns = 0, b = 0;
  for (int round = 0;; ++round) {
    for (unsigned i = 0; i < n; ++i) gap = std::min(gap, kMaxSegment - P[i]);
    gap = std::max<int64_t>(gap, 0);
    for (unsigned i = 0; i < n; ++i) P[i] += gap;
    code_gap += 16 * gap;
    data = M - sum_p();
    if (data < 0) return false;
    data = std::min(data, maxdata);
    const int64_t x = std::max<int64_t>(std::max<int64_t>(data - 0x2000, 0), 0x60);
    const int64_t free = data - (2 * C + 2 * A + S);
    if (free < 0) return false;
    int64_t nonstr = std::max(x, free * (one - fs) / one);
    const int64_t smin = (std::max<int64_t>(0x100, need) + 15) / 16 + 1;
    if (free - smin < 0) return false;
    nonstr = std::min(nonstr, free - smin);
    const int64_t q = 2 * (kMaxSegment - C) * (one - fs) / denom;
    ns = std::min(q, nonstr);
    int64_t ag = fs == 0 ? ns * fa / one : (ns * fa + (one - fs) / 2) / (one - fs);
    ag = std::max<int64_t>(ag, 0x20);
    ag = std::min(ag, std::max<int64_t>(ns - 0x40, 0));
    b = (4 * ag) & ~int64_t(15);
    const int64_t half = b / 2 + W;
    if (half >= 0 && half < 0x8000) {
      const int64_t e = b + 2 * W - code_gap;
      if (e > 0) {
        bool room = std::all_of(P, P + n, [](int64_t p) { return p < kMaxSegment; });
        if (room && round < kCodeStartRounds) {
          const int64_t c = (e + 1) / 2;
          gap = ((c + 1) / 2 + c + 15) / 16;
          continue;
        }
        b -= e;
        ns -= e / 8;
        // The code start cannot be kept above the cons boundary: the heap does not fit.
        if (b < 0) return false;
      }
    }
    break;
  }
  // The CAR and CDR segments must hold the gap as well as every cons.
  b = std::min(b, 16 * (kMaxSegment - C));
  A += b / 16;
  int64_t grow_c = std::min(ns / 2 - b / 16, kMaxSegment - C);
  C += std::max<int64_t>(grow_c, b / 16);
  const int64_t grow_s = std::min(data - (2 * C + 2 * A + S), kMaxString - S);
  S += std::max<int64_t>(grow_s, 0);
  const int64_t left =
      std::min(M, maxdata + 0x1000 + sum_p()) - (2 * C + 2 * A + S + sum_p());
  P[n - 1] += std::max<int64_t>(0, std::min(left, kMaxSegment - P[n - 1]));
  if (2 * C + 2 * A + S + sum_p() > M) return false;

  out.sizes = in;
  out.sizes.string_paras = int32_t(S);
  out.sizes.atom_paras = int32_t(A);
  out.sizes.cons_paras = int32_t(C);
  for (unsigned i = 0; i < n; ++i) out.sizes.code_paras[i] = int32_t(P[i]);
  out.code_gap_bytes = uint32_t(code_gap);
  return true;
}

namespace {

bool outside_band(int64_t current, int64_t wanted) {
  int64_t upper = (wanted / 3) * 4;
  if (upper <= 0xFFFF && current >= upper) return true;
  return current < (wanted * 3) / 4;
}

}  // namespace

bool resize_wanted() {
  SizingResult r;
  if (!compute_sizes(squeezed_sizes_of_live_heap(), r)) return false;
  const unsigned n = code_space_count();
  int64_t string_now = int64_t(sysvar(sv::FC_PARA)) - sysvar(sv::STRING_PARA);
  return outside_band(string_now, r.sizes.string_paras) ||
         outside_band(cons_limit_bytes() / 16, r.sizes.cons_paras) ||
         outside_band(last_code_size_bytes() / 16, r.sizes.code_paras[n - 1]) ||
         outside_band(cons_boundary() / 16, r.sizes.atom_paras) ||
         outside_band(int64_t(g_stk.msp) - g_stk.top, r.code_gap_bytes);
}

bool try_resize(unsigned protected_bytes) {
  uint16_t free_pointer_space =
      uint16_t(number_bottom() - atom_end() - sysvar(sv::CONS_TOP));
  if (free_pointer_space < kMinFreePointerSpace) return false;
  // A resize the memory cannot hold is skipped: the heap stays as it is and the threshold
  // check decides, instead of ending the program.
  SizingResult r;
  if (!compute_sizes(squeezed_sizes_of_live_heap(), r)) return false;
  squeeze();
  expand(protected_bytes);
  return true;
}

}  // namespace seglisp::gc
