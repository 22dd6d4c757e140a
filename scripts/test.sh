#!/bin/sh
# Builds the library and its tests and runs them all.
#   ZELCH_ARCH=x86-64-v2|x86-64-v3   processor level (default x86-64-v3)
#   ZELCH_SANITIZE=1                 AddressSanitizer + UndefinedBehaviorSanitizer
set -eu
cd "$(dirname "$0")/.."
# What the tests need beyond the compilers: GoogleTest, Google Benchmark,
# and the peers the tests and benchmarks compare with.
scripts/deps.sh libgtest-dev libbenchmark-dev libicu-dev libpcre2-dev libre2-dev libhyperscan-dev pkg-config
arch=${ZELCH_ARCH:-x86-64-v3}
san=${ZELCH_SANITIZE:-0}
dir=build-$arch
sanopt=OFF
if [ "$san" = 1 ]; then dir=$dir-san; sanopt=ON; fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DZELCH_ARCH="$arch" -DZELCH_SANITIZE=$sanopt -DZELCH_TESTS=ON -DZELCH_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir"
ctest --output-on-failure -j "$jobs"
