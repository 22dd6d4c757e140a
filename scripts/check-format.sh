#!/bin/sh
# Checks the layout of C and C++ files against .clang-format: the files
# written under it, that is those added by a commit that already held
# .clang-format (and new files not yet committed). Files older than the
# rule keep their layout, also when a change touches them, so that a small
# edit never reflows the code around it; generated tables are never checked.
#   scripts/check-format.sh         fails and shows the changes it wants
#   scripts/check-format.sh --fix   makes them in the working tree
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh clang-format-14
fix=
[ "${1:-}" = --fix ] && fix=1
if [ "$(git rev-parse --is-shallow-repository)" = true ]; then
  echo "format: a shallow clone does not tell when files were added; nothing checked"
  exit 0
fi
# The latest commit that added each file (git log lists newest first).
added=$(git log --diff-filter=A --name-only --format='commit %H' -- '*.c' '*.h' '*.cpp' '*.hpp' |
  awk '/^commit /{c=$2; next} NF && !seen[$0]++ {print c, $0}')
files=$(
  echo "$added" | while read -r commit file; do
    [ -n "$file" ] && [ -f "$file" ] || continue
    if git cat-file -e "$commit:.clang-format" 2>/dev/null; then echo "$file"; fi
  done
  git ls-files --others --exclude-standard -- '*.c' '*.h' '*.cpp' '*.hpp'
)
files=$(echo "$files" | grep -v '^src/regex/unicode/' | grep -v '^$' | sort -u || true)
if [ -z "$files" ]; then echo "format: no file written under .clang-format yet"; exit 0; fi
status=0
for f in $files; do
  if [ -n "$fix" ]; then
    clang-format-14 -i "$f"
  elif ! clang-format-14 "$f" | diff -u "$f" - >/dev/null; then
    clang-format-14 "$f" | diff -u "$f" - || true
    status=1
  fi
done
if [ $status != 0 ]; then echo "format: run scripts/check-format.sh --fix"; exit 1; fi
echo "format: $(echo "$files" | wc -l) files written under .clang-format, all formatted"
