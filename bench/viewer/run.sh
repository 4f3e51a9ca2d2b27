#!/usr/bin/env bash
# bench/viewer/run.sh BUILD_DIR: what a viewer adds to a fetch of a 10,000-item feed (about
# 5.5 MB) from nginx on 127.0.0.1: the get-feed action through the host against the feed
# component's FetchFeed alone, in one process, taking turns (quorv-viewer-bench). The target on
# Linux: the viewer's median at most 1.15 times the component's. When the win32 build holds the
# benchmark too (build/win32, or QUORV_WIN32_BUILD), the same run under Wine, without a target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
rounds=${VIEWER_BENCH_ROUNDS:-9}
win=${QUORV_WIN32_BUILD:-$root/build/win32}

. "$here/../nginx.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-viewer-bench.XXXXXX")
cleanup() { stop_nginx; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www"
"$build/bin/feedgen" 10000 "$work/www/feed-10k.xml"
start_nginx "$work"
url=http://127.0.0.1:$nginx_port/feed-10k.xml

echo "-- Linux"
"$build/bin/quorv-viewer-bench" "$url" "$rounds" | tee "$work/linux.txt"
status=0
ratio=$(awk '$1 == "ratio" { print $2 }' "$work/linux.txt")
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.15) }'; then
  echo "  target missed: the viewer adds more than 15% to the fetch"
  status=1
else
  echo "  target met: the viewer adds at most 15% to the fetch"
fi

if [ -f "$win/bin/quorv-viewer-bench.exe" ] && command -v wine >/dev/null; then
  echo "-- Windows build under Wine (no target)"
  export WINEPREFIX=$win/wineprefix
  . "$root/tests/windows/wine-env.sh"
  wine_null_prefix "$WINEPREFIX" "$work"
  wine_run "$work/wine.txt" "$win/bin/quorv-viewer-bench.exe" "$url" "$rounds" || true
  cat "$work/wine.txt"
  timeout 60 wineserver -w || true
fi
exit $status
