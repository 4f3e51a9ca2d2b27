#!/usr/bin/env bash
# bench/http/run.sh BUILD_DIR: fetches generated feeds of about 50 KB, 5 MB and 50 MB from nginx
# on 127.0.0.1 as whole processes, the three clients taking turns in every round: our HTTP
# client (http_fetch_quorv), a plain blocking socket client (http_fetch_plain) and curl. Prints
# the median wall time of each and checks the targets: at most 1.25 times the plain client at
# every size, faster than curl at 50 KB. Then the response reader's in-process throughput, and
# https against curl (https.sh).
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
rounds_small=${HTTP_BENCH_ROUNDS_SMALL:-41}
rounds_large=${HTTP_BENCH_ROUNDS_LARGE:-9}

curl=$(command -v curl || true)
if [ -z "$curl" ]; then
  echo "bench/http: curl is needed" >&2
  exit 1
fi

. "$(dirname "$0")/../nginx.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-http-bench.XXXXXX")
cleanup() { stop_nginx; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www"
"$bin/http_bench_feeds" "$work/www" >/dev/null
start_nginx "$work"
port=$nginx_port

now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

# run CLIENT FILE: one fetch, its wall time in microseconds on stdout.
run() {
  local client=$1 file=$2 start end
  start=$(now)
  case $client in
    quorv) "$bin/http_fetch_quorv" "http://127.0.0.1:$port/$file" > /dev/null ;;
    plain) "$bin/http_fetch_plain" "$port" "/$file" > /dev/null ;;
    curl) "$curl" -s -o /dev/null "http://127.0.0.1:$port/$file" ;;
  esac
  end=$(now)
  echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The clients must agree on what they fetched before their times mean anything.
for file in feed-50k.xml feed-5m.xml feed-50m.xml; do
  size=$(stat -c %s "$work/www/$file")
  got_quorv=$("$bin/http_fetch_quorv" "http://127.0.0.1:$port/$file")
  got_plain=$("$bin/http_fetch_plain" "$port" "/$file")
  if [ "$got_quorv" != "$size" ] || [ "$got_plain" != "$size" ]; then
    echo "bench/http: $file is $size bytes, got $got_quorv (quorv) and $got_plain (plain)" >&2
    exit 1
  fi
done

status=0
printf '%-14s %12s %12s %12s %14s %14s\n' feed quorv_us plain_us curl_us quorv/plain quorv/curl
for file in feed-50k.xml feed-5m.xml feed-50m.xml; do
  rounds=$rounds_large
  [ "$file" = feed-50k.xml ] && rounds=$rounds_small
  : > "$work/quorv.t"; : > "$work/plain.t"; : > "$work/curl.t"
  for _ in $(seq "$rounds"); do
    for client in quorv plain curl; do run $client "$file" >> "$work/$client.t"; done
  done
  q=$(median < "$work/quorv.t"); p=$(median < "$work/plain.t"); c=$(median < "$work/curl.t")
  rp=$(awk -v a="$q" -v b="$p" 'BEGIN { printf "%.3f", a / b }')
  rc=$(awk -v a="$q" -v b="$c" 'BEGIN { printf "%.3f", a / b }')
  printf '%-14s %12s %12s %12s %14s %14s\n' "$file ($(($(stat -c %s "$work/www/$file") / 1000)) KB)" "$q" "$p" "$c" "$rp" "$rc"
  if awk -v r="$rp" 'BEGIN { exit !(r > 1.25) }'; then
    echo "  target missed: more than 1.25 times the plain client"; status=1
  fi
  if [ "$file" = feed-50k.xml ] && awk -v r="$rc" 'BEGIN { exit !(r >= 1.0) }'; then
    echo "  target missed: not faster than curl"; status=1
  fi
done

"$bin/http_bench" --benchmark_counters_tabular=true
# The same server over TLS, against curl.
"$(dirname "$0")/https.sh" "$build" || status=1
exit $status
