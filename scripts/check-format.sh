#!/bin/sh
# Checks the layout of the C and C++ files added since the commit in
# .ci/format-base against .clang-format. Files that existed then keep their
# layout (a small change there must not reflow the code around it), and
# generated tables are never checked.
#   scripts/check-format.sh         fails and shows the changes it wants
#   scripts/check-format.sh --fix   makes them in the working tree
# Moving .ci/format-base forward leaves the files added before it alone.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh clang-format-14
base=$(cat .ci/format-base)
files=$(git diff --name-only --diff-filter=A "$base" -- '*.c' '*.h' '*.cpp' '*.hpp' | grep -v '^src/regex/unicode/' || true)
if [ -z "$files" ]; then echo "format: no C or C++ file added since ${base%"${base#???????}"}"; exit 0; fi
fix=
[ "${1:-}" = --fix ] && fix=1
status=0
for f in $files; do
  [ -f "$f" ] || continue
  if [ -n "$fix" ]; then
    clang-format-14 -i "$f"
  elif ! clang-format-14 "$f" | diff -u "$f" - >/dev/null; then
    clang-format-14 "$f" | diff -u "$f" - || true
    status=1
  fi
done
if [ $status != 0 ]; then echo "format: run scripts/check-format.sh --fix"; exit 1; fi
echo "format: $(echo "$files" | wc -l) files added since the base, all formatted"
