#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR TARGET SECONDS: runs fuzz_TARGET on a copy of the seed corpus for the
# given time; new inputs collect in BUILD_DIR/fuzz-corpus/TARGET, crashes in
# BUILD_DIR/fuzz-artifacts/TARGET.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 target=${2:-xml} seconds=${3:-60}
binary=$build/bin/fuzz_$target
[ -x "$binary" ] || { echo "fuzz/run.sh: $binary not built" >&2; exit 2; }
work=$build/fuzz-corpus/$target
artifacts=$build/fuzz-artifacts/$target
mkdir -p "$work" "$artifacts"
seeds=$here/corpus/$target
[ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
dict=()
for file in "$here"/*/"$target".dict; do [ -f "$file" ] && dict=(-dict="$file"); done
# QUORV_FUZZ_KEEP_GOING: a crash, leak or time-out is written to the artifacts and the run
# goes on in a fresh process (libFuzzer's fork mode) instead of ending.
keep=()
[ -n "${QUORV_FUZZ_KEEP_GOING:-}" ] && keep=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
exec "$binary" "$work" "${dict[@]}" "${keep[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/"
