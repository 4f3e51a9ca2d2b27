#!/usr/bin/env bash
# The demo: the test host drives the built plug-in the way NeoBook would.
#
#   tests/demo.sh BIN_DIR      (BIN_DIR holds quorv-host and Quorv.nbp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:?usage: tests/demo.sh BIN_DIR}" && pwd)

echo "== The actions Quorv.nbp registers with the host (order: number \"name\" \"hint\" types count)"
"$bin/quorv-host" --catalogue
echo
echo "== A publication script: $root/tests/fixtures/host/demo.script"
"$bin/quorv-host" "$root/tests/fixtures/host/demo.script"
