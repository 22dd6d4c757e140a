#!/bin/sh
# Builds the libFuzzer targets with clang 14, apart from the main gcc build:
# every fuzz/*_fuzz.cpp, or the targets named on the command line, linked
# with the library sources under the address and undefined-behaviour
# sanitizers and the fuzzer's coverage instrumentation (docs/fuzzing.md).
#   fuzz/build.sh                      all targets into build-fuzz/
#   fuzz/build.sh regex_find_fuzz      one target
#   build-fuzz/utf_fuzz -timeout=10 -max_total_time=300 corpus/
#   build-fuzz/regex_find_fuzz -fork=2 -timeout=10 -dict=fuzz/regex.dict corpus/
# The search and replacement targets can meet patterns whose backtracking
# takes unbounded time (known, issue 11); fork mode records such inputs as
# timeouts and goes on. fuzz/smoke.sh and fuzz/campaign.sh use this build.
set -eu
cd "$(dirname "$0")/.."
cxx=${CXX_FUZZ:-clang++-14}
out=${FUZZ_OUT:-build-fuzz}
jobs=${FUZZ_JOBS:-4}
mkdir -p "$out/obj"
flags="-std=c++20 -O1 -g -march=x86-64-v3 -fsanitize=address,undefined -fno-sanitize-recover=all
  -Iinclude -Isrc -Itests/support -I. -DZELCH_BUILDING -Wall -Wextra -Werror"

# The library sources and the stand-in core library, compiled once with the
# coverage instrumentation and shared by the targets. Attributes that only gcc
# knows stay warnings here (the gcc build is the one that refuses warnings).
objs=""
pids=""
for s in $(ls src/core/*.cpp src/strings/*.cpp src/regex/*.cpp src/regex/unicode/*.cpp) tests/support/core_double.cpp tests/support/regex_dump.cpp; do
  o="$out/obj/$(echo "$s" | tr / _).o"
  objs="$objs $o"
  # shellcheck disable=SC2086
  $cxx $flags -Wno-error=unknown-attributes -fsanitize=fuzzer-no-link -c "$s" -o "$o" &
  pids="$pids $!"
  if [ "$(echo $pids | wc -w)" -ge "$jobs" ]; then
    for p in $pids; do wait "$p"; done
    pids=""
  fi
done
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
  # shellcheck disable=SC2086
  libs=""
  case $t in *pcre2*) libs=$(pkg-config --libs libpcre2-8) ;; esac
  # shellcheck disable=SC2086
  $cxx $flags -fsanitize=fuzzer "fuzz/$t.cpp" "$out/libzelch_fuzz.a" $libs -o "$out/$t"
  echo "built $out/$t"
done
