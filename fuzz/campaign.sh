#!/bin/sh
# A recorded fuzzing campaign: runs the targets of a plan in parallel
# slots, each for its share of seconds, in libFuzzer's fork mode (so that a
# crash or hang is recorded and the run goes on), and prints one line per
# target with the executions, coverage (libFuzzer's edge and feature
# counts), corpus size and the crashes, hangs and out-of-memory stops found.
# Figures go into docs/fuzzing.md.
#   fuzz/campaign.sh "slot1-target:seconds,target:seconds" "slot2-..." ...
#   fuzz/campaign.sh                      the default plan: 6 slots x 12 min
# The evolved corpora stay in build-fuzz/campaign/<target>/ (not in git) and
# grow from run to run; crash-* and timeout-* artifacts land in
# build-fuzz/campaign/artifacts-$FUZZ_RUN/ (default: the date and time).
# FUZZ_FLAGS adds libFuzzer flags (e.g. "-len_control=0 -max_len=8192").
set -eu
cd "$(dirname "$0")/.."
[ -x build-fuzz/find_fuzz ] || fuzz/build.sh
if [ $# -eq 0 ]; then
  set -- "regex_find_fuzz:720" \
         "regex_replace_fuzz:480,case_fuzz:240" \
         "regex_pcre2_fuzz:480,compare_fuzz:240" \
         "utf_fuzz:360,find_fuzz:360" \
         "find_set_fuzz:300,edit_fuzz:300,hash_fuzz:120" \
         "regex_compile_fuzz:300,trim_fuzz:240,list_fuzz:180"
fi
dir=build-fuzz/campaign
run=${FUZZ_RUN:-$(date -u +%Y%m%d-%H%M)}
art=$dir/artifacts-$run
mkdir -p "$art"

one() {
  t=$1 secs=$2
  name=${t%_fuzz}
  mkdir -p "$dir/$t" "$art/$t"
  if [ -d "fuzz/corpus/$name" ]; then cp -n "fuzz/corpus/$name"/* "$dir/$t"/ 2>/dev/null || true; fi
  # Inputs known to fail for another issue's cause are left out (the
  # regression replay lists them).
  for k in $(grep -v '^#' fuzz/known-failures.txt | awk '{print $1}' | grep "^$name/" || true); do
    rm -f "$dir/$t/${k#*/}"
  done
  dict=""
  case $t in regex_compile*|regex_find*|regex_replace*) dict=-dict=fuzz/regex.dict ;; esac
  # shellcheck disable=SC2086
  build-fuzz/$t -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$secs" $dict ${FUZZ_FLAGS:-} -artifact_prefix="$art/$t/" "$dir/$t" >"$dir/$t-$run.log" 2>&1 || true
}

for slot in "$@"; do
  (
    for item in $(echo "$slot" | tr , ' '); do one "${item%%:*}" "${item##*:}"; done
  ) &
done
wait

printf '%-20s %6s %12s %6s %7s %7s %s\n' target secs executions cov ft corpus "crash/timeout/oom"
for slot in "$@"; do
  for item in $(echo "$slot" | tr , ' '); do
    t=${item%%:*}
    line=$(grep -E '^#[0-9]+: cov:' "$dir/$t-$run.log" | tail -n 1)
    execs=$(echo "$line" | sed -E 's/^#([0-9]+):.*/\1/')
    cov=$(echo "$line" | sed -E 's/.* cov: ([0-9]+).*/\1/')
    ft=$(echo "$line" | sed -E 's/.* ft: ([0-9]+).*/\1/')
    crashes=$(ls "$art/$t" | grep -c '^crash-' || true)
    hangs=$(ls "$art/$t" | grep -c '^timeout-' || true)
    ooms=$(ls "$art/$t" | grep -c '^oom-' || true)
    printf '%-20s %6s %12s %6s %7s %7s %s/%s/%s\n' "$t" "${item##*:}" "$execs" "$cov" "$ft" \
      "$(ls "$dir/$t" | wc -l)" "$crashes" "$hangs" "$ooms"
  done
done
