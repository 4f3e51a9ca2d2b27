#!/usr/bin/env bash
# bench/feed/run.sh BUILD_DIR: the peak memory of FetchDocument, FetchFeed (from 127.0.0.1) and
# ReadFeedFile on a 50 MB body, each call in a fresh process. Reading against pugixml, in time
# and memory, is in bench/compare.
set -euo pipefail
build=$1
exec "$build/bin/feed_memory_bench" 50
