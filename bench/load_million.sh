#!/bin/sh
# Loading a source file of a million top-level forms: wall time, the host's peak memory,
# and the collector's statistics line before and after (its fourth pair is the free room
# between the two stacks, which must be the same afterwards: nothing is kept per form).
# Usage: bench/load_million.sh [path/to/seglisp]
bin=$(realpath "${1:-build/seglisp}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk 'BEGIN { for (i = 0; i < 1000000; i++) print "(SETQ COUNTER (+ COUNTER 1))" }' > "$dir/MANY.LSP"
cd "$dir" || exit 1
start=$(date +%s.%N)
out=$(printf '(SETQ COUNTER 0)\n(SETQ *GCSTAT* T)\n(RECLAIM)\n(LOAD (QUOTE MANY))\n(RECLAIM)\n(SETQ *GCSTAT* NIL)\nCOUNTER\n' |
      /usr/bin/time -f 'peak %M KB' "$bin" --no-banner 2>"$dir/time")
end=$(date +%s.%N)
echo "load of 1,000,000 forms: $(awk "BEGIN{print $end - $start}") s, $(cat "$dir/time"), forms evaluated: $(echo "$out" | grep -E '^[0-9]+$' | tail -1)"
echo "$out" | grep '^GC: ' | sed -n '1p;$p' | sed 's/^/  /'
