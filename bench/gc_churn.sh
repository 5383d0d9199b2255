#!/bin/sh
# Wall time of the collector's end-to-end churn workload (lists, symbols and numbers made
# and dropped far beyond the heap), with the number of collections and resizes it took.
# Usage: bench/gc_churn.sh [path/to/seglisp]
bin=${1:-build/seglisp}
dir=$(dirname "$0")
start=$(date +%s.%N)
out=$( (echo '(SETQ *GCSTAT* T)'; cat "$dir/../tests/e2e/collector/churn.lsp") | "$bin" --no-banner)
end=$(date +%s.%N)
echo "churn: $(awk "BEGIN{print $end - $start}") s, $(echo "$out" | grep -c '^GC: ') statistics lines (two per collection), $(echo "$out" | grep -c '^RA: ') resizes"
