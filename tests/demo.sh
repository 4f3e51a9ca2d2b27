#!/usr/bin/env bash
# The demo: the test host drives the built plug-in the way NeoBook would. It lists the actions
# the plug-in registers, then attaches a viewer to a rectangle, has it fetch the bundled sample
# feed from a loopback server inside the host, reads the first item, draws the viewer and
# prints the variables the plug-in published.
#
#   tests/demo.sh BIN_DIR      (BIN_DIR holds quorv-host and Quorv.nbp)
set -euo pipefail
bin=$(cd "${1:?usage: tests/demo.sh BIN_DIR}" && pwd)

echo "== The actions Quorv.nbp registers with the host (order: number \"name\" \"hint\" types count)"
"$bin/quorv-host" --catalogue
echo
echo "== A viewer in a 517x328 rectangle shows the sample feed (quorv-host --show)"
"$bin/quorv-host" --show
