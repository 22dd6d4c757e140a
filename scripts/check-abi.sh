#!/bin/sh
# Compares the ABI of the shared library in BUILD_DIR (default
# build-x86-64-v3) with the record abi/libzelch.abi: it fails when an export
# or a public type changed while the version did not (see scripts/abi.py).
#   scripts/check-abi.sh [BUILD_DIR] [--update]
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh python3 binutils
build=${1:-build-x86-64-v3}
[ $# -gt 0 ] && shift
exec python3 scripts/abi.py "$build" "$@"
