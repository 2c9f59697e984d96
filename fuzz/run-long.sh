#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) in turn, each for the given time,
# from its seeds in fuzz/corpus and from what earlier long runs kept. New corpus
# entries, findings and logs go to a folder outside the repository; a finding is
# copied into fuzz/corpus/<target>/ by hand once it is fixed.
#
#   fuzz/run-long.sh [seconds per target] [work folder] [target ...]
#
# Defaults: 600 seconds, ~/tolvarin-fuzz, every target. The targets come from the
# sanitizer build (build-sanitize, configured as scripts/test.sh does), or from
# the build folder in TOLVARIN_FUZZ_BUILD. One target runs at a time.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
work=${2:-$HOME/tolvarin-fuzz}
shift $(( $# < 2 ? $# : 2 ))
build=${TOLVARIN_FUZZ_BUILD:-$repo/build-sanitize}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for seeds in "$repo"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

mkdir -p "$work"
summary="$work/summary-$(date +%Y%m%d-%H%M%S).txt"
for target in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "$target: no binary at $binary (build with -DTOLVARIN_FUZZ=ON)" | tee -a "$summary"
    continue
  fi
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  log="$work/$target/$(date +%Y%m%d-%H%M%S).log"
  runs=0
  end=$(( $(date +%s) + seconds ))
  # libFuzzer stops at its first finding; start it again for the time that is left,
  # so one finding does not end the target's run.
  while [ "$(date +%s)" -lt "$end" ]; do
    left=$(( end - $(date +%s) ))
    part=$(mktemp)
    set +e
    "$binary" -max_total_time="$left" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$work/$target/findings/" \
      "$work/$target/corpus" "$repo/fuzz/corpus/$target" >"$part" 2>&1
    set -e
    # A run that ends on a finding prints no final stats; its last status line
    # ("#123456 ...") still tells how far it got.
    count=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$part" | grep -o '[0-9]*$' | tail -1)
    [ -n "$count" ] || count=$(grep -o '^#[0-9]*' "$part" | tail -1 | tr -d '#')
    runs=$(( runs + ${count:-0} ))
    cat "$part" >>"$log"
    rm -f "$part"
  done
  findings=$(find "$work/$target/findings" -type f | wc -l)
  echo "$target: $runs runs in ${seconds}s, $findings findings (log $log)" | tee -a "$summary"
done
echo "summary: $summary"
