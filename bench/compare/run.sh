#!/usr/bin/env bash
# bench/compare/run.sh BUILD_DIR [WHAT...]: the ratio table of bench_compare (parse, read, peak,
# fetch; all when none is named), the fetches from nginx on 127.0.0.1 serving the generated
# feeds (over http, and over https from a second nginx with a CA made here). When the win32 build holds bench_compare_win32 (build/win32, or QUORV_WIN32_BUILD),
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
plain_pid=
cleanup() {
  stop_nginx
  nginx_pid=$plain_pid
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/tls"
"$bin/bench_compare" write "$work/www"
start_nginx "$work"
plain_pid=$nginx_pid
port=$nginx_port

# The keys live only as long as this run.
https=()
if command -v openssl >/dev/null; then
  ssl() { openssl "$@" >>"$work/openssl.log" 2>&1; }
  ssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
    -subj "/CN=Quorv Bench CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
  ssl req -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=bench"
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
  ssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 2 -extfile "$work/server.ext" -out "$work/server.pem"
  ln -s "$work/www" "$work/tls/www"
  if NGINX_TLS_CERT=$work/server.pem NGINX_TLS_KEY=$work/server.key start_nginx "$work/tls"; then
    https=(--https "$nginx_port" "$work/ca.pem")
  fi
fi
status=0
"$bin/bench_compare" run "$work/www" "$port" "${https[@]}" "$@" || status=$?

if [ $# -eq 0 ] && [ -f "$win/bin/bench_compare_win32.exe" ] && command -v wine >/dev/null; then
  echo
  echo "### The win32 build under Wine (information, no bar)"
  echo
  echo "pugixml, expat and libcurl are not packaged for the MinGW target, so these are our"
  echo "absolute times, and FetchDocument against a plain Winsock client. Rounds: 10 at 50 KB,"
  echo "4 at 5 MB, 3 at 50 MB (every call costs more under Wine)."
  echo
  export WINEPREFIX=$win/wineprefix
  . "$root/tests/windows/wine-env.sh"
  wine_null_prefix "$WINEPREFIX" "$work"
  # Wine's output goes to a file: its background processes would hold a pipe open.
  (cd "$win/bin" && timeout 600 wine ./bench_compare_win32.exe run "Z:$work/www" "$port" \
    >"$work/wine.txt" 2>"$work/wine.txt.err") ||
    echo "(bench_compare_win32 failed: $(tail -3 "$work/wine.txt.err" 2>/dev/null))"
  timeout 60 wineserver -w >/dev/null 2>&1 </dev/null || true
  cat "$work/wine.txt"
fi
exit $status
