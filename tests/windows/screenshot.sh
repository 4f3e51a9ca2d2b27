#!/usr/bin/env bash
# A picture of the viewer as Windows' own controls draw it: quorv-host.exe under Wine on a
# virtual X display, showing a viewer with the bundled sample feed.
#
#   tests/windows/screenshot.sh WIN32_BUILD_DIR OUTPUT.png [HOST ARGUMENTS...]
#
# The host arguments default to "--show": a 517x328 rectangle at the top left corner of the
# screen. Other arguments must leave such a rectangle there and keep the host running (a script
# ending in "!pump MS", or --linger MS) for a few seconds after its output is written.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 WIN32_BUILD_DIR OUTPUT.png [HOST ARGUMENTS...]" >&2
  exit 2
fi
win=$(cd "$1" && pwd) || exit 2
png=$2
shift 2
args=("$@")
[ ${#args[@]} -eq 0 ] && args=(--show --linger 4000)
work=$win/screenshot
rm -rf "$work" && mkdir -p "$work"

# A prefix of its own with the default (x11) graphics driver; the smoke test's has the null one.
export WINEPREFIX=$win/wineprefix-x11
. "$(dirname "$0")/wine-env.sh"

xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
if ! [ -s "$work/display" ]; then
  echo "screenshot: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -1 "$work/display")

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  timeout 300 wineboot -i >"$work/wineboot.log" 2>&1
  timeout 60 wineserver -w
fi

wine_run "$work/host.console" "$win/bin/quorv-host.exe" --output "$work/host.out" "${args[@]}" &
host_pid=$!
# Once the output is complete the windows are up; give them a moment to paint.
for _ in $(seq 300); do
  grep -q '^\[QuorvError\]=\|^painted$' "$work/host.out" 2>/dev/null && break
  kill -0 $host_pid 2>/dev/null || break
  sleep 0.1
done
sleep 1.5
import -display "$DISPLAY" -window root -crop 517x328+0+0 +repage "$png" 2>"$work/import.err"
status=$?
wait $host_pid
host_status=$?
timeout 60 wineserver -w
if [ $status -ne 0 ] || [ $host_status -ne 0 ]; then
  echo "screenshot: failed (import exit $status, host exit $host_status)" >&2
  cat "$work/import.err" "$work/host.console.err" >&2
  exit 1
fi
echo "screenshot: $png"
