#!/usr/bin/env bash
# bench/run.sh BUILD_DIR [AREA]: first the ratio table (bench/compare: ours against pugixml,
# expat, libcurl and a plain client), written with the machine's load, the date and the commit
# to bench/RESULTS.md; then every other area's script, bench/<area>/run.sh BUILD_DIR, whose
# figures are for information. With an AREA only that area runs ("compare" for the table
# alone). An area that misses its target does not keep the others from running; the exit
# status says whether any missed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; shift
only=${1:-}
missed=()

# The table with what it was measured on. Figures from a machine busy with other work are
# worth less than from a quiet one, so the load before and after is part of the record.
compare_table() {
  local results=$here/RESULTS.md table before after cpu commit state
  table=$(mktemp "${TMPDIR:-/tmp}/quorv-results.XXXXXX")
  before=$(cat /proc/loadavg)
  "$here/compare/run.sh" "$build" | tee "$table"
  local status=${PIPESTATUS[0]}
  after=$(cat /proc/loadavg)
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
  git -C "$here" diff --quiet HEAD -- . ':!bench/RESULTS.md' 2>/dev/null || commit="$commit (with uncommitted changes)"
  state=quiet
  if awk -v a="${before%% *}" -v b="${after%% *}" 'BEGIN { exit !(a >= 1.0 || b >= 1.0) }'; then
    state="loaded (1-minute load of 1 or more: other work was running)"
  fi
  {
    echo "# Benchmark results"
    echo
    echo "Time ours / time peer, measured in one process, interleaved round by round (ours, then"
    echo "the peer, each for the same number of iterations); median, min and max over the rounds."
    echo "Every side is cold: each iteration makes its objects afresh. The engine is driven through"
    echo "its exports (RSS_Create, RSS_Do, RSS_Get, RSS_Destroy); the parse drives the XML document"
    echo "directly. A ratio below 1 means ours is faster. Produced by \`./quorv bench\`."
    echo
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- commit: $commit"
    echo "- machine: $cpu, $(nproc) processors"
    echo "- load (/proc/loadavg) before: $before; after: $after"
    echo "- state: $state"
    echo
    echo "Peers: pugixml load_buffer + a walk of channel/item copying title, link, description and"
    echo "pubDate into std::strings (load_buffer_inplace on the bytes it read or received when"
    echo "reading); expat with empty handlers; libcurl with its default receive buffer and a write"
    echo "callback appending to a std::string reserved from Content-Length; a plain blocking socket"
    echo "client receiving 64 KiB at a time. Fetches are from nginx on 127.0.0.1, a new connection"
    echo "each time. Rounds: 21 at 50 KB, 9 at 5 MB, 5 at 50 MB; a round lasts at least 50 ms for"
    echo "the faster side."
    echo
    cat "$table"
  } > "$results"
  rm -f "$table"
  echo "== bench: the table is in $results"
  return "$status"
}

if [ -z "$only" ] || [ "$only" = compare ]; then
  echo "== bench: compare"
  compare_table || missed+=(compare)
fi
for script in "$here"/*/run.sh; do
  area=$(basename "$(dirname "$script")")
  [ "$area" = compare ] && continue
  [ -n "$only" ] && [ "$only" != "$area" ] && continue
  echo "== bench: $area"
  "$script" "$build" || missed+=("$area")
done
if [ ${#missed[@]} -gt 0 ]; then
  echo "== bench: missed or failed in: ${missed[*]}"
  exit 1
fi
