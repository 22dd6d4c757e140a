#!/bin/sh
# Builds the benchmarks and runs them, each figure beside its peer in the
# same run with the ratios printed at the end of each program.
#   scripts/bench.sh                 every benchmark program
#   scripts/bench.sh find_bench ...  the named ones
#   BENCH_ARGS='--benchmark_filter=find' scripts/bench.sh find_bench
#   ZELCH_ARCH=x86-64-v2 scripts/bench.sh
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev libicu-dev libpcre2-dev libre2-dev libhyperscan-dev pkg-config
arch=${ZELCH_ARCH:-x86-64-v3}
dir=build-bench-$arch
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DZELCH_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release -DZELCH_TESTS=OFF -DZELCH_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs"
if [ $# -eq 0 ]; then
  set -- $(cd "$dir/bench" && ls *_bench)
fi
for b in "$@"; do
  echo "== $b"
  # shellcheck disable=SC2086
  "$dir/bench/$b" --benchmark_repetitions=${BENCH_REPS:-5} --benchmark_enable_random_interleaving=true ${BENCH_ARGS:-}
done
