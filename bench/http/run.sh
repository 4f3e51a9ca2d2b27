#!/usr/bin/env bash
# bench/http/run.sh BUILD_DIR: the response reader's in-process throughput, for information.
# Fetches over http and https are compared with libcurl and a plain client in bench/compare,
# through the engine's exports.
set -euo pipefail
build=$(cd "$1" && pwd)
exec "$build/bin/http_bench" --benchmark_counters_tabular=true
