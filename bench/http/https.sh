#!/usr/bin/env bash
# bench/http/https.sh BUILD_DIR: https from nginx with TLS on 127.0.0.1 (a CA and certificate
# made here with openssl), our HTTP client against curl on the same address, taking turns in
# every round; medians of wall time. Two feeds:
#   - about 5 MB: whole processes (http_fetch_quorv and curl);
#   - 50 items (a few KB): a full handshake plus the fetch, as whole processes, and our
#     handshake plus fetch inside one process (new connection each time) for comparison.
# No targets: the figures are printed for the record.
# SSL_CERT_FILE in the environment makes every process parse that whole bundle of system roots
# before its first handshake (tens of milliseconds); without it the system's hashed folder is
# read on demand. It is unset here unless HTTPS_BENCH_KEEP_ENV=1, and the run says which.
set -euo pipefail
if [ -n "${SSL_CERT_FILE:-}" ] && [ "${HTTPS_BENCH_KEEP_ENV:-0}" != 1 ]; then
  echo "bench/http/https: SSL_CERT_FILE unset for this run (HTTPS_BENCH_KEEP_ENV=1 keeps it)"
  unset SSL_CERT_FILE
fi
build=$(cd "$1" && pwd)
bin=$build/bin
rounds_large=${HTTPS_BENCH_ROUNDS_LARGE:-15}
rounds_small=${HTTPS_BENCH_ROUNDS_SMALL:-41}
for tool in curl openssl; do
  if ! command -v $tool >/dev/null; then
    echo "bench/http/https: $tool is needed" >&2
    exit 1
  fi
done

. "$(dirname "$0")/../nginx.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-https-bench.XXXXXX")
cleanup() { stop_nginx; rm -rf "$work"; }
trap cleanup EXIT

# The keys live only as long as this run.
ssl() { openssl "$@" >>"$work/openssl.log" 2>&1; }
ssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
  -subj "/CN=Quorv Bench CA" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign
ssl req -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=bench"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
ssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 2 -extfile "$work/server.ext" -out "$work/server.pem"

mkdir -p "$work/www"
"$bin/http_bench_feeds" "$work/www" >/dev/null
"$bin/feedgen" 50 "$work/www/feed-50items.xml"
NGINX_TLS_CERT=$work/server.pem NGINX_TLS_KEY=$work/server.key start_nginx "$work"
base=https://127.0.0.1:$nginx_port
ca=$work/ca.pem

now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }
run() {  # CLIENT FILE: one whole-process fetch, its wall time in microseconds
  local start end
  start=$(now)
  case $1 in
    quorv) "$bin/http_fetch_quorv" "$base/$2" "$ca" >/dev/null ;;
    curl) curl -s -o /dev/null --cacert "$ca" "$base/$2" ;;
  esac
  end=$(now)
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for file in feed-5m.xml feed-50items.xml; do
  size=$(stat -c %s "$work/www/$file")
  got=$("$bin/http_fetch_quorv" "$base/$file" "$ca")
  curl_got=$(curl -s --cacert "$ca" "$base/$file" | wc -c)
  if [ "$got" != "$size" ] || [ "$curl_got" != "$size" ]; then
    echo "bench/http/https: $file is $size bytes, got $got (quorv) and $curl_got (curl)" >&2
    exit 1
  fi
done

printf '%-26s %12s %12s %12s\n' "https feed" quorv_us curl_us quorv/curl
for file in feed-5m.xml feed-50items.xml; do
  rounds=$rounds_large
  [ "$file" = feed-50items.xml ] && rounds=$rounds_small
  : >"$work/quorv.t"; : >"$work/curl.t"
  for _ in $(seq "$rounds"); do
    for client in quorv curl; do run $client "$file" >>"$work/$client.t"; done
  done
  q=$(median <"$work/quorv.t"); c=$(median <"$work/curl.t")
  printf '%-26s %12s %12s %12s\n' "$file ($(($(stat -c %s "$work/www/$file") / 1000)) KB)" "$q" "$c" \
    "$(awk -v a="$q" -v b="$c" 'BEGIN { printf "%.3f", a / b }')"
done
read -r _ inprocess < <("$bin/http_fetch_quorv" "$base/feed-50items.xml" "$ca" "$rounds_small")
echo "feed-50items.xml: handshake plus fetch inside one process, median of $rounds_small: $inprocess us"
