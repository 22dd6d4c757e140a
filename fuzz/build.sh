#!/bin/sh
# Builds the libFuzzer targets with clang 14, apart from the main gcc build:
#   fuzz/build.sh            -> build-fuzz/regex_compile_fuzz
#   build-fuzz/regex_compile_fuzz -max_total_time=300 fuzz/corpus/regex_compile
# The library sources are compiled into each target with the address and
# undefined-behaviour sanitizers and the fuzzer's coverage instrumentation.
set -eu
cd "$(dirname "$0")/.."
cxx=${CXX_FUZZ:-clang++-14}
out=build-fuzz
mkdir -p "$out"
sources="$(ls src/core/*.cpp src/strings/*.cpp src/regex/*.cpp src/regex/unicode/*.cpp) tests/support/core_double.cpp"
flags="-std=c++20 -O1 -g -march=x86-64-v3 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
  -Iinclude -Isrc -Itests/support -DZELCH_BUILDING -Wall -Wextra -Werror"
# shellcheck disable=SC2086
$cxx $flags fuzz/regex_compile_fuzz.cpp $sources -o "$out/regex_compile_fuzz"
echo "built $out/regex_compile_fuzz"
