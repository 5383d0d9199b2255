// The host key decoder over arbitrary bytes: fed in pieces of every size the input
// chooses, it must give the same keys as fed whole, and hold nothing once told that no
// more bytes come.
#include <cstdlib>
#include <vector>

#include "host/key_decoder.h"

using seglisp::host::KeyDecoder;
using seglisp::host::PcKey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const size_t piece = data[0] % 8 + 1;
  ++data;
  --size;
  std::vector<PcKey> whole, pieces;
  KeyDecoder a, b;
  a.feed(data, size, &whole);
  a.expire(&whole);
  for (size_t i = 0; i < size; i += piece) b.feed(data + i, size - i < piece ? size - i : piece, &pieces);
  b.expire(&pieces);
  if (a.pending() || b.pending() || whole != pieces) std::abort();
  return 0;
}
