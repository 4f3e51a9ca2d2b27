#!/usr/bin/env bash
# bench/xml/run.sh BUILD_DIR: selecting by path in the 10,000 and 100,000 item feeds.
set -euo pipefail
build=$1
exec "$build/bin/bench_xml" "${@:2}"
