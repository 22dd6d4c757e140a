#!/bin/sh
# Builds the libFuzzer targets with clang 14, apart from the gcc build: every
# fuzz/*_fuzz.cpp (or the targets named on the command line) is linked with
# the library sources under AddressSanitizer and UndefinedBehaviorSanitizer.
#   fuzz/build.sh                      all targets into build-fuzz/
#   fuzz/build.sh regex_find_fuzz      one target
#   build-fuzz/regex_find_fuzz -fork=2 -ignore_timeouts=1 -timeout=10 -max_len=4200 corpus/
# The regular-expression targets can meet patterns whose backtracking takes
# long even on short texts; fork mode records such inputs and goes on.
set -eu
cd "$(dirname "$0")/.."
out=${FUZZ_OUT:-build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}
arch=${ZELCH_ARCH:-x86-64-v3}
jobs=${FUZZ_JOBS:-4}
mkdir -p "$out/obj"
flags="-std=c++20 -O1 -g -march=$arch -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=all -Wall -Wextra -Iinclude -Isrc -I. -DZELCH_BUILDING"

# The library (warnings are errors, as in the gcc build) and the core library
# it imports from, compiled afresh and shared by the targets.
objs=""
pids=""
compile() { # source, extra flags
  o="$out/obj/$(echo "$1" | tr / _).o"
  objs="$objs $o"
  # shellcheck disable=SC2086
  $cxx $flags $2 -fsanitize=fuzzer-no-link -fno-exceptions -fno-rtti -c "$1" -o "$o" &
  pids="$pids $!"
  if [ "$(echo $pids | wc -w)" -ge "$jobs" ]; then
    for p in $pids; do wait "$p"; done
    pids=""
  fi
}
for s in src/core/*.cpp src/strings/*.cpp src/regex/*.cpp src/regex/unicode/*.cpp; do
  [ -f "$s" ] && compile "$s" -Werror
done
compile zelcore/zelcore.cpp ""
for p in $pids; do wait "$p"; done
rm -f "$out/libzelch_fuzz.a"
# shellcheck disable=SC2086
ar rcs "$out/libzelch_fuzz.a" $objs

if [ $# -gt 0 ]; then
  targets=$*
else
  targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
fi
for t in $targets; do
  echo "$out/$t"
  # shellcheck disable=SC2086
  $cxx $flags -Werror -fsanitize=fuzzer "fuzz/$t.cpp" "$out/libzelch_fuzz.a" -o "$out/$t"
done
