#!/usr/bin/env bash
# bench/xml/run.sh BUILD_DIR: the parse benchmark on the 5 MB and 50 MB generated feeds.
set -euo pipefail
build=$1
exec "$build/bin/bench_xml" "${@:2}"
