#!/bin/sh
# Source coverage of the library reached by the fuzz corpora: builds every
# target with the plain runner under clang's source-based coverage, replays
# the corpora given (default: the campaign's, build-fuzz/campaign/<target>/,
# else fuzz/corpus/<name>/), and prints llvm-cov's report for src/, then
# what no input reached (fuzz/coverage_gaps.py): the exports never entered,
# the kernel levels of each source that were reached, and every function
# never entered. Runs the kernels at the levels this processor has: on a
# machine without AVX-512 those variants show as unreached.
#   fuzz/coverage.sh [corpus-root]
#   fuzz/coverage.sh fuzz/corpus     the committed seeds alone
set -eu
cd "$(dirname "$0")/.."
cxx=${CXX_FUZZ:-clang++-14}
out=build-fuzz/coverage
root=${1:-build-fuzz/campaign}
rm -rf "$out"
mkdir -p "$out/obj" "$out/profiles"
flags="-std=c++20 -O1 -march=x86-64-v3 -fprofile-instr-generate -fcoverage-mapping
  -Iinclude -Isrc -Itests/support -I. -DZELCH_BUILDING -DZELCH_STATIC"
# The program listing, where it lives with the test support code.
listing=$(ls tests/support/regex_dump.cpp 2>/dev/null || true)
objs=""
pids=""
for s in src/core/*.cpp src/strings/*.cpp src/regex/*.cpp src/regex/unicode/*.cpp tests/support/core_double.cpp $listing; do
  o="$out/obj/$(echo "$s" | tr / _).o"
  objs="$objs $o"
  # shellcheck disable=SC2086
  $cxx $flags -Wno-unknown-attributes -c "$s" -o "$o" &
  pids="$pids $!"
  if [ "$(echo $pids | wc -w)" -ge "${FUZZ_JOBS:-6}" ]; then
    for p in $pids; do wait "$p"; done
    pids=""
  fi
done
for p in $pids; do wait "$p"; done
# shellcheck disable=SC2086
$cxx $flags -c fuzz/runner.cpp -o "$out/obj/runner.o"
bins=""
for f in fuzz/*_fuzz.cpp; do
  t=$(basename "$f" .cpp)
  libs=""
  case $t in *pcre2*) libs=$(pkg-config --libs libpcre2-8) ;; esac
  # shellcheck disable=SC2086
  $cxx $flags "$f" "$out/obj/runner.o" $objs $libs -lpthread -o "$out/$t"
  corpus=$root/$t
  [ -d "$corpus" ] || corpus=fuzz/corpus/${t%_fuzz}
  [ -d "$corpus" ] || continue
  LLVM_PROFILE_FILE="$out/profiles/$t.profraw" "$out/$t" --timeout=60 --known=fuzz/known-failures.txt "$corpus" \
    >/dev/null 2>&1 || echo "replay of $corpus failed" >&2
  bins="$bins -object $out/$t"
done
llvm-profdata-14 merge -o "$out/all.profdata" "$out"/profiles/*.profraw
first=$(echo $bins | awk '{print $2}')
# shellcheck disable=SC2086
llvm-cov-14 report "$first" $bins -instr-profile="$out/all.profdata" src/
# shellcheck disable=SC2086
llvm-cov-14 export "$first" $bins -instr-profile="$out/all.profdata" -skip-expansions >"$out/coverage.json"
python3 fuzz/coverage_gaps.py "$out/coverage.json" src/core/exports.inc
