#!/usr/bin/env bash
# bench/compare/run.sh BUILD_DIR [WHAT...]: the ratio table of bench_compare (parse, read, peak,
# fetch; all when none is named), the fetches from nginx on 127.0.0.1 serving the generated
# feeds. The exit status is bench_compare's: 1 when a bar was missed.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
bin=$build/bin
. "$(dirname "$0")/../nginx.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-compare.XXXXXX")
cleanup() { stop_nginx; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/www"
"$bin/bench_compare" write "$work/www"
start_nginx "$work"
status=0
"$bin/bench_compare" run "$work/www" "$nginx_port" "$@" || status=$?
exit $status
