#!/usr/bin/env bash
# bench/platform/run.sh BUILD_DIR: filling the POSIX list view with 10,000 and 100,000 rows of
# four texts (the time a row should not grow), deleting them all, and the memory they take.
set -euo pipefail
build=$1
bench="$build/bin/listview_bench"
if [ ! -x "$bench" ]; then
  echo "bench/platform: $bench was not built" >&2
  exit 1
fi
exec "$bench" "${@:2}"
