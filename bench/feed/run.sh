#!/usr/bin/env bash
# bench/feed/run.sh BUILD_DIR: reading 10,000 and 100,000 generated items into the feed model
# against pugixml, with the throughput ratio, the growth from the small to the large feed and
# the peak memory of the large read.
set -euo pipefail
build=$1
exec "$build/bin/feed_read_bench" "${@:2}"
