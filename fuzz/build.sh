#!/bin/sh
# Builds the libFuzzer targets with clang 14, apart from the gcc build: every
# fuzz/*_fuzz.cpp (or the targets named on the command line) is linked with
# the library sources under AddressSanitizer and UndefinedBehaviorSanitizer.
#   fuzz/build.sh                      all targets into build-fuzz/
#   fuzz/build.sh regex_find_fuzz      one target
#   build-fuzz/regex_find_fuzz -max_total_time=60 corpus/
set -eu
cd "$(dirname "$0")/.."
out=${FUZZ_OUT:-build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}
arch=${ZELCH_ARCH:-x86-64-v3}
jobs=${FUZZ_JOBS:-4}
mkdir -p "$out/obj"
flags="-std=c++20 -O1 -g -march=$arch -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=all -Wall -Wextra -Werror -Iinclude -Isrc -I. -DZELCH_BUILDING"

# The library and the core library, compiled afresh and shared by the targets.
srcs=$(ls src/core/*.cpp src/strings/*.cpp src/regex/*.cpp src/regex/unicode/*.cpp zelcore/zelcore.cpp 2>/dev/null)
objs=""
for s in $srcs; do
  o="$out/obj/$(echo "$s" | tr / _).o"
  objs="$objs $o"
  # shellcheck disable=SC2086
  $cxx $flags -fsanitize=fuzzer-no-link -fno-exceptions -fno-rtti -c "$s" -o "$o" &
  while [ "$(jobs -p | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
done
wait
rm -f "$out/libzelch_fuzz.a"
# shellcheck disable=SC2086
ar rcs "$out/libzelch_fuzz.a" $objs

if [ $# -gt 0 ]; then
  targets=$*
else
  targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
fi
for t in $targets; do
  echo "$cxx fuzz/$t.cpp -> $out/$t"
  # shellcheck disable=SC2086
  $cxx $flags -fsanitize=fuzzer "fuzz/$t.cpp" "$out/libzelch_fuzz.a" -o "$out/$t"
done
