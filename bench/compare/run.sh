#!/usr/bin/env bash
# bench/compare/run.sh BUILD_DIR [WHAT...]: the ratio table of bench_compare (parse, read, peak,
# fetch; all when none is named), the fetches from nginx on 127.0.0.1 serving the generated
# feeds. When the win32 build holds bench_compare_win32 (build/win32, or QUORV_WIN32_BUILD),
# and no WHAT is named, the win32 figures under Wine follow, for information. The exit status
# is bench_compare's: 1 when a bar was missed.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
bin=$build/bin
root=$(cd "$(dirname "$0")/../.." && pwd)
win=${QUORV_WIN32_BUILD:-$root/build/win32}
. "$(dirname "$0")/../nginx.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-compare.XXXXXX")
cleanup() { stop_nginx; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/www"
"$bin/bench_compare" write "$work/www"
start_nginx "$work"
status=0
"$bin/bench_compare" run "$work/www" "$nginx_port" "$@" || status=$?

if [ $# -eq 0 ] && [ -f "$win/bin/bench_compare_win32.exe" ] && command -v wine >/dev/null; then
  echo
  echo "### The win32 build under Wine (information, no bar)"
  echo
  echo "pugixml, expat and libcurl are not packaged for the MinGW target, so these are our"
  echo "absolute times, and FetchDocument against a plain Winsock client."
  echo
  export WINEPREFIX=$win/wineprefix
  . "$root/tests/windows/wine-env.sh"
  wine_null_prefix "$WINEPREFIX" "$work"
  # Wine's output goes to a file: its background processes would hold a pipe open.
  (cd "$win/bin" && timeout 600 wine ./bench_compare_win32.exe run "Z:$work/www" "$nginx_port" \
    >"$work/wine.txt" 2>"$work/wine.txt.err") ||
    echo "(bench_compare_win32 failed: $(tail -3 "$work/wine.txt.err" 2>/dev/null))"
  timeout 60 wineserver -w >/dev/null 2>&1 </dev/null || true
  cat "$work/wine.txt"
fi
exit $status
