#!/bin/sh
# Builds the concurrency test (tests/concurrency_test.cpp) and the library
# under ThreadSanitizer and runs it: many threads searching, converting and
# replacing at once must agree with one thread, and the sanitizer must
# report no data race.
#   ZELCH_TSAN_CXX=g++   use gcc instead of clang 14
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh libgtest-dev clang-14 libclang-rt-14-dev
cxx=${ZELCH_TSAN_CXX:-clang++-14}
cc=${ZELCH_TSAN_CC:-clang-14}
dir=build-tsan
cmake -S . -B "$dir" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
      -DZELCH_TESTS=ON -DZELCH_BENCH=OFF -DZELCH_EXAMPLES=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target concurrency_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$dir/tests/concurrency_test"
