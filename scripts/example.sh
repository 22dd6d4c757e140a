#!/bin/sh
# Builds the library and its zelgrep tool, then runs zelgrep on the bundled
# sample text: first the e-mail addresses in it, then the line with a price,
# rewritten through a replacement template.
set -eu
cd "$(dirname "$0")/.."
dir=build-example
cmake -S . -B "$dir" -DZELCH_TESTS=OFF -DZELCH_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target zelgrep zelfind >/dev/null
"$dir/examples/zelgrep" -o '[\w.+-]+@[\w-]+\.[\w.-]+' examples/sample.txt
"$dir/examples/zelgrep" -r 'EUR $1.$2' '(\d+),(\d\d) €' examples/sample.txt | "$dir/examples/zelgrep" EUR
