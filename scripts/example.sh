#!/bin/sh
# Builds the library and runs the example tool on the bundled sample text.
set -eu
cd "$(dirname "$0")/.."
dir=build-example
cmake -S . -B "$dir" -DZELCH_TESTS=OFF -DZELCH_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target zelfind
"$dir/examples/zelfind" quick examples/sample.txt
