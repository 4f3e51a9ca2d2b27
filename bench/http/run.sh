#!/usr/bin/env bash
# bench/http/run.sh BUILD_DIR: the response reader's in-process throughput, then https against
# curl (https.sh). Both are for information; the plain HTTP fetch is compared with libcurl and
# a plain client in bench/compare, through the engine's exports.
set -euo pipefail
build=$(cd "$1" && pwd)
status=0
"$build/bin/http_bench" --benchmark_counters_tabular=true || status=1
"$(dirname "$0")/https.sh" "$build" || status=1
exit $status
