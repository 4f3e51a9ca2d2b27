#!/usr/bin/env bash
# Runs every area's benchmark script: bench/<area>/run.sh BUILD_DIR [args]. With an area name
# as the first argument only that area runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; shift
only=${1:-}
for script in "$here"/*/run.sh; do
  area=$(basename "$(dirname "$script")")
  [ -n "$only" ] && [ "$only" != "$area" ] && continue
  echo "== bench: $area"
  "$script" "$build"
done
