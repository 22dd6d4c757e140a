#!/bin/sh
# Builds the library and its zelgrep tool, then runs zelgrep on the bundled
# sample text: the e-mail addresses in it, the lines holding the word "fox"
# with their numbers, and the line with a price, rewritten through a
# replacement template.
set -eu
cd "$(dirname "$0")/.."
dir=build-example
cmake -S . -B "$dir" -DZELCH_TESTS=OFF -DZELCH_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target zelgrep_tool zelgrep zelfind >/dev/null
zelgrep="$dir/tools/zelgrep/zelgrep"
run() {
  printf '$ zelgrep'; printf " '%s'" "$@"; printf '\n'
  "$zelgrep" "$@"
}
run -o '[\w.+-]+@[\w-]+\.[\w.-]+' examples/sample.txt
run -n -w 'fox' examples/sample.txt
run --replace='EUR $1.$2' '(\d+),(\d\d) €' examples/sample.txt
