#!/bin/sh
# Builds the library and its tests with warnings as errors (the developer
# build) and runs them all. The build is chosen from the environment:
#   ZELCH_ARCH=x86-64-v2|x86-64-v3   processor level (default x86-64-v3)
#   ZELCH_COMPILER=gcc|clang         compilers (default: CMake's choice)
#   ZELCH_BUILD_TYPE=Release|Debug   build type (default Release)
#   ZELCH_SANITIZE=1                 AddressSanitizer + UndefinedBehaviorSanitizer
#   ZELCH_SHARED=0                   static libzelch.a and libzelcore.a
#   ZELCH_BENCH=0                    leave the benchmarks out
#   ZELCH_TEST_SET=all|matrix        every test (default), or those that can
#                                    differ between builds (the extra cells
#                                    of CI's matrix; see tests/CMakeLists.txt)
#   ZELCH_PROGRAMS=0|1               build the zelgrep tool and the examples
#                                    (default: 1 for all, 0 for matrix)
#   ZELCH_JOBS=N                     parallel jobs (default: the processors)
# Each choice has its own build directory, build-<arch>[-<choices>].
set -eu
cd "$(dirname "$0")/.."
# What the tests need beyond the compilers: GoogleTest, Google Benchmark,
# and the peers the tests and benchmarks compare with.
scripts/deps.sh libgtest-dev libbenchmark-dev libicu-dev libpcre2-dev libre2-dev libhyperscan-dev pkg-config
arch=${ZELCH_ARCH:-x86-64-v3}
compiler=${ZELCH_COMPILER:-}
type=${ZELCH_BUILD_TYPE:-Release}
san=${ZELCH_SANITIZE:-0}
shared=${ZELCH_SHARED:-1}
bench=${ZELCH_BENCH:-1}
testset=${ZELCH_TEST_SET:-all}
case $testset in
  all) programs=${ZELCH_PROGRAMS:-1} ;;
  matrix) programs=${ZELCH_PROGRAMS:-0} ;;
  *) echo "ZELCH_TEST_SET must be all or matrix" >&2; exit 2 ;;
esac
jobs=${ZELCH_JOBS:-$(nproc 2>/dev/null || echo 2)}

dir=build-$arch
set --
case $compiler in
  "") ;;
  gcc) dir=$dir-gcc; set -- -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ ;;
  clang) scripts/deps.sh clang-14 libclang-rt-14-dev
         dir=$dir-clang; set -- -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ ;;
  *) echo "ZELCH_COMPILER must be gcc or clang" >&2; exit 2 ;;
esac
[ "$type" = Release ] || dir=$dir-$(echo "$type" | tr 'A-Z' 'a-z')
sanopt=OFF
if [ "$san" = 1 ]; then dir=$dir-san; sanopt=ON; fi
sharedopt=ON
if [ "$shared" = 0 ]; then dir=$dir-static; sharedopt=OFF; fi
benchopt=ON
[ "$bench" = 1 ] || benchopt=OFF
programsopt=ON
[ "$programs" = 1 ] || programsopt=OFF

cmake -S . -B "$dir" "$@" -DCMAKE_BUILD_TYPE="$type" -DZELCH_ARCH="$arch" -DZELCH_SANITIZE=$sanopt \
      -DBUILD_SHARED_LIBS=$sharedopt -DZELCH_WERROR=ON -DZELCH_TESTS=ON -DZELCH_BENCH=$benchopt \
      -DZELCH_TEST_SET="$testset" -DZELCH_TOOLS=$programsopt -DZELCH_EXAMPLES=$programsopt >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir"
ctest --output-on-failure -j "$jobs"
