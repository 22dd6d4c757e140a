#!/bin/sh
# Cross-builds zelch.dll, zelcore.dll and the test suite for 64-bit Windows
# with MinGW-w64 and runs the tests under Wine, zelgrep.exe among them
# (tests/zelgrep/windows.sh) and the replay of the fuzz regression corpus
# (fuzz/corpus/, tests fuzz_corpus_*).
#   ZELCH_ARCH=x86-64-v2|x86-64-v3   processor level (default x86-64-v3)
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh g++-mingw-w64-x86-64-posix wine64 googletest
arch=${ZELCH_ARCH:-x86-64-v3}
dir=build-windows-$arch
jobs=$(nproc 2>/dev/null || echo 2)
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/$dir/wineprefix}"
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZELCH_ARCH="$arch" \
      -DZELCH_TESTS=ON -DZELCH_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir"
# Set up the Wine prefix once, before tests start in parallel.
"${ZELCH_WINE:-wine}" cmd /c exit >/dev/null 2>&1 || true
ctest --output-on-failure -j "$jobs"
