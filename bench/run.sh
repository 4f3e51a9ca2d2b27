#!/usr/bin/env bash
# Runs every area's benchmark script: bench/<area>/run.sh BUILD_DIR [args]. With an area name
# as the first argument only that area runs. An area that misses its target does not keep the
# others from running; the exit status says whether any missed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; shift
only=${1:-}
missed=()
for script in "$here"/*/run.sh; do
  area=$(basename "$(dirname "$script")")
  [ -n "$only" ] && [ "$only" != "$area" ] && continue
  echo "== bench: $area"
  "$script" "$build" || missed+=("$area")
done
if [ ${#missed[@]} -gt 0 ]; then
  echo "== bench: missed or failed in: ${missed[*]}"
  exit 1
fi
