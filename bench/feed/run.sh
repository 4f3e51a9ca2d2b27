#!/usr/bin/env bash
# bench/feed/run.sh BUILD_DIR: reading 10,000 and 100,000 generated items into the feed model
# against pugixml, with the throughput ratio, the growth from the small to the large feed, the
# time of a first read in a fresh process and the peak memory of the large read. Then the peak
# memory of FetchDocument, FetchFeed (from 127.0.0.1) and ReadFeedFile on a 50 MB body.
set -euo pipefail
build=$1
bench="$build/bin/feed_read_bench"
if [ ! -x "$bench" ]; then
  echo "bench/feed: $bench was not built (is libpugixml-dev installed?)" >&2
  exit 1
fi
"$bench" "${@:2}"
exec "$build/bin/feed_memory_bench" 50
