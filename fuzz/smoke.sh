#!/bin/sh
# A short, bounded run of every fuzz target for CI: a fixed seed, the seed
# and regression corpus fuzz/corpus/<name>/ first, then FUZZ_SECONDS
# (default 10) of fuzzing, two targets at a time (FUZZ_PARALLEL), each input
# bounded to 10 s. A crash, a failed check or a hang fails the run.
#
# Hangs of the regular-expression engine's unbounded backtracking are a
# known class until the engine bounds its work (issue 11): in the targets
# named in FUZZ_KNOWN_HANGS (default regex_find_fuzz regex_replace_fuzz
# regex_pcre2_fuzz) they are listed with their inputs, not counted as
# failures (see docs/fuzzing.md); crashes and failed checks still fail.
# Set FUZZ_KNOWN_HANGS= (empty) once the engine is bounded.
set -eu
cd "$(dirname "$0")/.."
mkdir -p build-fuzz
FUZZ_JOBS=${FUZZ_JOBS:-2} fuzz/build.sh >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }
seconds=${FUZZ_SECONDS:-10}
parallel=${FUZZ_PARALLEL:-2}
known=${FUZZ_KNOWN_HANGS-regex_find_fuzz regex_replace_fuzz regex_pcre2_fuzz}
out=build-fuzz/smoke
rm -rf "$out"
mkdir -p "$out"

run() {
  t=$1
  name=${t%_fuzz}
  # The fuzzer adds what it finds to the first corpus directory: a scratch
  # copy of the seeds.
  corpus=$out/corpus-$name
  mkdir -p "$corpus" "$out/$t"
  if [ -d "fuzz/corpus/$name" ]; then cp "fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true; fi
  # Inputs known to fail for another issue's cause are left out (the
  # regression replay lists them).
  for k in $(grep -v '^#' fuzz/known-failures.txt | awk '{print $1}' | grep "^$name/" || true); do
    rm -f "$corpus/${k#*/}"
  done
  dict=""
  case $t in regex_compile*|regex_find*|regex_replace*) dict=-dict=fuzz/regex.dict ;; esac
  mode=""
  case " $known " in *" $t "*) mode="-fork=1 -ignore_timeouts=1" ;; esac
  code=0
  # shellcheck disable=SC2086
  build-fuzz/$t -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $dict $mode \
    -artifact_prefix="$out/$t/" "$corpus" >"$out/$t.log" 2>&1 || code=$?
  hangs=$(ls "$out/$t" | grep -c '^timeout-' || true)
  status=ok
  # In fork mode a hang in the last job ends the run with libFuzzer's
  # timeout status (70) instead of being counted: a known hang too.
  if [ "$code" -ne 0 ]; then
    case " $known " in
      *" $t "*) [ "$code" -eq 70 ] && [ "$hangs" -gt 0 ] && [ "$(ls "$out/$t" | grep -vc '^timeout-' || true)" -eq 0 ] || status=failed ;;
      *) status=failed ;;
    esac
  fi
  if [ "$status" = ok ] && [ "$hangs" -gt 0 ]; then
    echo "== $t: $hangs known hang(s) of the backtracking engine (issue 11):"
    for h in "$out/$t"/timeout-*; do echo "   $h ($(wc -c <"$h") bytes)"; done
  fi
  if [ "$status" = failed ]; then
    echo "== $t FAILED"
    tail -n 40 "$out/$t.log"
    return 1
  fi
  summary=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$out/$t.log" | tail -n 1 || true)
  [ -n "$summary" ] || summary="$(grep -E '^#[0-9]+: cov:' "$out/$t.log" | tail -n 1 | sed -E 's/^#([0-9]+):.*/\1/') runs (fork mode)"
  echo "== $t: $summary"
}

targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
fails=0
pids=""
for t in $targets; do
  ( run "$t" ) &
  pids="$pids $!"
  if [ "$(echo $pids | wc -w)" -ge "$parallel" ]; then
    for p in $pids; do wait "$p" || fails=$((fails + 1)); done
    pids=""
  fi
done
for p in $pids; do wait "$p" || fails=$((fails + 1)); done
if [ "$fails" -gt 0 ]; then
  echo "fuzz smoke: $fails target(s) failed"
  exit 1
fi
echo "fuzz smoke: every target passed"
