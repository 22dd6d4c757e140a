#!/bin/sh
# A short, repeatable run of every fuzz target (fixed seed, bounded number
# of inputs, seed corpus where there is one), for CI. Longer runs: see
# fuzz/build.sh.
set -eu
cd "$(dirname "$0")/.."
fuzz/build.sh >/dev/null 2>&1 || fuzz/build.sh
for f in fuzz/*_fuzz.cpp; do
  t=$(basename "$f" .cpp)
  # The fuzzer adds what it finds to the first corpus directory: give it a
  # scratch copy of the seeds.
  corpus=build-fuzz/corpus-$t
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/${t%_fuzz}" ]; then cp "fuzz/corpus/${t%_fuzz}"/* "$corpus"/; fi
  echo "== $t"
  log=build-fuzz/$t.log
  # shellcheck disable=SC2086
  if ! build-fuzz/$t -seed=1 -runs=${FUZZ_RUNS:-300000} -timeout=60 -dict=fuzz/regex.dict \
         -artifact_prefix=build-fuzz/ $corpus >"$log" 2>&1; then
    tail -n 40 "$log"
    exit 1
  fi
  tail -n 1 "$log"
done
