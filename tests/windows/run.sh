#!/usr/bin/env bash
# The Windows smoke test: the win32 build under Wine against the Linux build.
#
#   tests/windows/run.sh WIN32_BUILD_DIR LINUX_BUILD_DIR
#
# 1. quorv-host.exe runs the host scripts under Wine; its output equals the Linux host's, byte
#    for byte.
# 2. Quorv.nbp's export table is named "Quorv.nbp" and holds exactly the seven entry points.
# 3. Each entry point's return instruction removes the stack bytes the host pushes for it.
# 4. quorv-abi-check calls the DLL from hand-written machine code with the host's convention.
# 5. quorv-engine-check extracts the win32 engine from its resource as the plug-in does and
#    fetches a feed through the feed component from a loopback server, over Wine's wsock32.
#    With nginx and openssl installed, it also fetches over https through SChannel from nginx
#    servers with TLS on loopback, trusting a CA made here through TLSCAFile.
# 6. None of the engine's temporary module files ("~kv...") is left in the prefix afterwards.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 WIN32_BUILD_DIR LINUX_BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "$1" && pwd) || exit 2
linux=$(cd "$2" && pwd) || exit 2
work=$win/windows-smoke
rm -rf "$work" && mkdir -p "$work"

export WINEPREFIX=$win/wineprefix
. "$root/tests/windows/wine-env.sh"
objdump=i686-w64-mingw32-objdump
dll=$win/bin/Quorv.nbp

passed=0
failed=0
pass() { echo "windows: ok: $1"; passed=$((passed + 1)); }
fail() { echo "windows: FAIL: $1"; failed=$((failed + 1)); }

wine_null_prefix "$WINEPREFIX" "$work"

# The engine's temporary module files before anything here loaded the plug-in (see the end).
temp_files() {
  find "$WINEPREFIX/drive_c/users" -maxdepth 3 -ipath '*/temp/~kv*' 2>/dev/null | sort
}
temp_files >"$work/temp-before"

# 1. The same scripts on both targets. The smoke and empty-registry scripts need no window; the
# rectangle script makes windows and answers the window-handle request; the tests' probe
# plug-in puts a window into a rectangle and follows the resize message, and a panel of
# standard controls that the host draws and drives (ours on Linux, the system's under Wine);
# the bare script calls the entry points before the host has registered anything. The viewer
# scripts create viewers, fetch from the host's own loopback server, click, read properties,
# resize, delete and tear down, also from inside the engine's message pump.
# The viewer's own scripts take part when they need no server of their test's own (@URL@).
scripts=()
for name in smoke empty-registry rectangles probe controls bare viewer reentry atom codepage; do
  scripts+=("$root/tests/fixtures/host/$name.script")
done
for script in "$root"/tests/fixtures/viewer/*.script; do
  [ -f "$script" ] && ! grep -q '@URL@\|@CLOSED@' "$script" && scripts+=("$script")
done
for script in "${scripts[@]}"; do
  name=$(basename "$script" .script)
  [ "$(basename "$(dirname "$script")")" = viewer ] && name=viewer-$name
  linux_plugin=() wine_plugin=()
  if [ $name = probe ] || [ $name = controls ]; then
    linux_plugin=(--plugin "$linux/bin/quorv-probe.nbp")
    wine_plugin=(--plugin "$win/bin/quorv-probe.nbp")
  elif [ $name = bare ]; then
    linux_plugin=(--bare) wine_plugin=(--bare)
  fi
  "$linux/bin/quorv-host" "${linux_plugin[@]}" --output "$work/$name.linux" "$script" \
    2>"$work/$name.linux.err"
  linux_status=$?
  wine_run "$work/$name.console" "$win/bin/quorv-host.exe" "${wine_plugin[@]}" \
    --output "$work/$name.wine" "$script"
  wine_status=$?
  if [ $linux_status -ne 0 ] || [ $wine_status -ne 0 ]; then
    fail "$name script: linux host exit $linux_status, wine host exit $wine_status"
    cat "$work/$name.linux.err" "$work/$name.console.err" 2>/dev/null | head -20
  elif ! [ -s "$work/$name.linux" ]; then
    fail "$name script: the linux host wrote nothing"
  elif cmp -s "$work/$name.linux" "$work/$name.wine"; then
    pass "$name script output identical under Wine ($(wc -l <"$work/$name.linux") lines)"
  else
    fail "$name script output differs between Linux and Wine"
    diff "$work/$name.linux" "$work/$name.wine" | head -20
  fi
done

# The code-page script again with the ANSI code page 932: QWIN_ACP on Linux, a Japanese locale
# for Wine (its own server, since a running one keeps the locale it started with).
script=$root/tests/fixtures/host/codepage.script
QWIN_ACP=932 "$linux/bin/quorv-host" --output "$work/codepage-932.linux" "$script" \
  2>"$work/codepage-932.linux.err"
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
# (The shell itself has no such locale and says so; only Wine needs it.)
(export LC_ALL=ja_JP.UTF-8; wine_run "$work/codepage-932.console" "$win/bin/quorv-host.exe" \
  --output "$work/codepage-932.wine" "$script") 2>/dev/null
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
if [ -s "$work/codepage-932.linux" ] && cmp -s "$work/codepage-932.linux" "$work/codepage-932.wine"; then
  pass "codepage script under code page 932 identical under Wine ($(wc -l <"$work/codepage-932.linux") lines)"
else
  fail "codepage script under code page 932 differs between Linux and Wine"
  diff "$work/codepage-932.linux" "$work/codepage-932.wine" | head -20
fi

# 2. The export table.
"$objdump" -p "$dll" >"$work/exports.txt" 2>&1
table_name=$(awk '$1 == "Name" && NF >= 3 { print $3; exit }' "$work/exports.txt")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/exports.txt" |
  awk -F'] ' '$1 ~ /^[[:space:]]*\[ *[0-9]+$/ { print $2 }' | sort | tr '\n' ' ')
expected="nbEditAction nbExecAction nbInitPlugIn nbMessage nbRegisterInterfaceAccess nbRegisterPlugIn nbRegisterScriptProcessor "
if [ "$table_name" = "Quorv.nbp" ] && [ "$exports" = "$expected" ]; then
  pass "export table \"$table_name\" with exactly the seven entry points"
else
  fail "export table name \"$table_name\", exports: $exports"
fi

# 3. Stack bytes each entry point removes: find its address through the export table and
# read the first return instruction of its code.
base=$(awk '$1 == "ImageBase" { print $2; exit }' "$work/exports.txt")
declare -A want=([nbInitPlugIn]=4 [nbRegisterPlugIn]=4 [nbRegisterInterfaceAccess]=0
  [nbRegisterScriptProcessor]=0 [nbEditAction]=0 [nbExecAction]=0 [nbMessage]=0)
rets_ok=1
rets=""
for name in nbInitPlugIn nbRegisterPlugIn nbRegisterInterfaceAccess nbRegisterScriptProcessor \
            nbEditAction nbExecAction nbMessage; do
  index=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/exports.txt" |
    awk -v n="$name" -F'] ' '$1 ~ /^[[:space:]]*\[ *[0-9]+$/ && $2 == n { gsub(/[^0-9]/, "", $1); print $1 }')
  rva=$(sed -n "s/^[[:space:]]*\[ *$index\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA.*/\1/p" \
    "$work/exports.txt" | head -1)
  if [ -z "$index" ] || [ -z "$rva" ] || [ -z "$base" ]; then
    rets_ok=0; rets="$rets $name=?"; continue
  fi
  start=$(printf '0x%x' $((0x$base + 0x$rva)))
  stop=$(printf '0x%x' $((0x$base + 0x$rva + 256)))
  "$objdump" -d --start-address="$start" --stop-address="$stop" "$dll" >"$work/$name.s" 2>&1
  ret=$(grep -m1 -E $'\tret' "$work/$name.s")
  case "$ret" in
    *'ret    $0x'*) bytes=$((16#${ret##*\$0x})) ;;
    *ret*) bytes=0 ;;
    *) bytes=none ;;
  esac
  rets="$rets $name=$bytes"
  [ "$bytes" = "${want[$name]}" ] || rets_ok=0
done
if [ $rets_ok = 1 ]; then
  pass "stack bytes removed:$rets"
else
  fail "stack bytes removed (want 4 4 0 0 0 0 0):$rets"
fi

# 4. The convention from the host's side, without our shared declarations.
wine_run "$work/abi.out" "$win/bin/quorv-abi-check.exe" "$dll"
abi_status=$?
if [ $abi_status -eq 0 ] && grep -q '^abi: [0-9]* passed, 0 failed' "$work/abi.out"; then
  pass "register convention: $(grep '^abi:' "$work/abi.out")"
else
  fail "register convention (exit $abi_status)"
  grep -E 'FAIL|^abi:' "$work/abi.out" | head -20
  tail -3 "$work/abi.out.err" 2>/dev/null
fi

# 5. The engine itself under Wine. Its temporary module files must be gone once it has ended.
tls_args=()
nginx_pid=
if command -v nginx >/dev/null && command -v openssl >/dev/null; then
  if "$root/tests/windows/tls-servers.sh" "$work/tls" >"$work/tls.log" 2>&1; then
    read -r nginx_pid good_port expired_port other_port cnonly_port <"$work/tls/servers"
    tls_args=(--tls "$good_port" "$expired_port" "$other_port" "$cnonly_port" "Z:$work/tls/ca.pem")
  else
    fail "TLS servers for the engine check did not start"
    tail -5 "$work/tls.log"
  fi
fi
temp_files >"$work/engine.temp-before"
wine_run "$work/engine.out" "$win/bin/quorv-engine-check.exe" "${tls_args[@]}"
engine_status=$?
[ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
[ ${#tls_args[@]} -gt 0 ] && ! grep -q 'https fetch through SChannel' "$work/engine.out" &&
  fail "the engine check ran no https fetch"
temp_files >"$work/engine.temp-after"
left=$(comm -13 "$work/engine.temp-before" "$work/engine.temp-after")
if [ $engine_status -eq 0 ] && grep -q '^engine: [1-9][0-9]* passed, 0 failed' "$work/engine.out" &&
   [ -z "$left" ]; then
  pass "win32 engine: $(grep '^engine: [0-9]* passed' "$work/engine.out")"
else
  fail "win32 engine (exit $engine_status)${left:+, left behind: $left}"
  grep -E 'FAIL|^engine: [0-9]* passed' "$work/engine.out" | head -20
  tail -3 "$work/engine.out.err" 2>/dev/null
fi

timeout 60 wineserver -w
# 6. Every engine module file the runs above wrote is gone once they have ended.
temp_files >"$work/temp-after"
comm -13 "$work/temp-before" "$work/temp-after" >"$work/temp-left"
left_count=$(grep -c . "$work/temp-left" || true)
if [ "$left_count" -eq 0 ]; then
  pass "no engine file left in the prefix's temporary folder"
else
  fail "$left_count engine file(s) left in the prefix's temporary folder: $(tr '\n' ' ' <"$work/temp-left")"
  # The prefix is ours; do not let it grow by a module per plug-in load and run.
  while IFS= read -r file; do rm -f -- "$file"; done <"$work/temp-left"
fi
echo "windows: $passed passed, $failed failed"
[ $failed -eq 0 ]
