#!/bin/sh
# Runs regex_deep_cases and compares its output with the recorded one.
#   regex_deep_cases_check.sh PROGRAM EXPECTED
set -eu
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" >"$out"
if ! cmp -s "$out" "$2"; then
  echo "regex_deep_cases: output differs from $2:"
  diff "$2" "$out" | head -20
  exit 1
fi
echo "regex_deep_cases: $(wc -l <"$out") cases as recorded"
