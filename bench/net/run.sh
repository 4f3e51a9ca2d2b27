#!/usr/bin/env bash
# Runs the socket benchmark from a build with QUORV_BENCH=ON: ./bench/net/run.sh BUILD_DIR
set -euo pipefail
build=$1
exec "$build/bin/net_bench" --benchmark_counters_tabular=true
