#!/usr/bin/env bash
# Fails when a product source includes from a layer it may not reach, or when a file outside
# platform/ includes an operating-system header. Layers, top to bottom:
#   host, plugin, viewer, component, ui, engine/api, engine/feed | engine/http,
#   engine/xml | engine/net, engine/base, platform
# Above the engine the only engine headers are the module's interface and the shared base.
# Tests, benchmarks and fuzz targets are exempt: they reach into layers and run real servers.
# Usage: tests/layering.sh [source root]   (default: the checkout this script is in)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# What each layer may include besides itself. "engine/api/kvlrss_api.h" is a single header.
engine_face="engine/api/kvlrss_api.h engine/base"
declare -A allowed=(
  [host]="plugin viewer component ui $engine_face platform"
  [plugin]="viewer component ui $engine_face platform"
  [viewer]="component ui $engine_face platform"
  [component]="ui $engine_face platform"
  [ui]="engine/base platform"
  [engine/api]="engine/feed engine/http engine/xml engine/net engine/base platform"
  [engine/feed]="engine/xml engine/base platform"
  [engine/http]="engine/net engine/base platform"
  [engine/xml]="engine/base platform"
  [engine/net]="engine/base platform"
  [engine/base]=""
  [platform]=""
)

# The C++ standard library and the C headers it carries; anything else in <> is the system's.
standard_headers=" algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno
  cfenv cfloat charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex
  concepts condition_variable coroutine csetjmp csignal cstdarg cstdbool cstddef cstdint cstdio
  cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution expected
  filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
  iostream istream iterator latch limits list locale map memory memory_resource mutex new
  numbers numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore
  set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version
  assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h
  signal.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h tgmath.h time.h
  uchar.h wchar.h wctype.h "
standard_headers=" $(echo $standard_headers) "  # one space between names, one at each end

# The layer a path belongs to: the longest matching key.
layer_of() {
  local path=$1
  case "$path" in
    engine/*) echo "${path%%/*}/$(echo "$path" | cut -d/ -f2)" ;;
    *) echo "${path%%/*}" ;;
  esac
}

may_include() {
  local from=$1 target=$2 entry
  [ "$(layer_of "$target")" = "$from" ] && return 0
  for entry in ${allowed[$from]}; do
    if [ "$target" = "$entry" ] || [[ "$target" == "$entry"/* ]]; then return 0; fi
  done
  return 1
}

failures=0
report() {
  echo "layering: $1" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  from=$(layer_of "$file")
  [ -n "${allowed[$from]+set}" ] || continue
  dir=$(dirname "$file")
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      # A name next to the including file is its own folder's.
      [ -e "$dir/$target" ] && target="$dir/$target"
      target=$(realpath -m --relative-to="$root" "$root/$target")
      may_include "$from" "$target" ||
        report "$file:$number: $from may not include \"${BASH_REMATCH[1]}\""
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [ "$from" != platform ] && [[ $standard_headers != *" $header "* ]]; then
        report "$file:$number: <$header> is an operating-system header; only platform/ includes those"
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(for top in host plugin viewer component ui engine platform; do
           [ -d "$top" ] && find "$top" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
                                  -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \)
         done | sort)

if [ "$failures" -ne 0 ]; then
  echo "layering: $failures include(s) break the layers" >&2
  exit 1
fi
echo "layering: every include keeps to its layer"
