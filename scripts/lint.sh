#!/bin/sh
# The linters over the project's own sources (src, zelcore, tests,
# examples, tools; not the benchmarks, fuzz targets or third-party code):
# clang-tidy with the checks of .clang-tidy (and tests/.clang-tidy), and
# cppcheck's warning, performance and portability checks. Both must be
# clean; either one failing fails the script.
#   scripts/lint.sh [BUILD_DIR]
# BUILD_DIR (default build-lint) is configured with clang for its
# compile_commands.json; nothing needs to be built.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh clang-14 clang-tidy-14 cppcheck libgtest-dev libpcre2-dev pkg-config
dir=${1:-build-lint}
jobs=${ZELCH_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DZELCH_TESTS=ON -DZELCH_BENCH=OFF >/dev/null
status=0
echo "lint: clang-tidy"
if ! run-clang-tidy-14 -p "$dir" -j "$jobs" -quiet "$PWD/(src|zelcore|tests|examples|tools)/" >"$dir/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$dir/clang-tidy.log" | grep -E "(warning|error):" -A3 || tail -n 40 "$dir/clang-tidy.log"
  status=1
fi
echo "lint: cppcheck"
for filter in 'src/*' 'zelcore/*' 'tests/*' 'examples/*' 'tools/*'; do
  # A directory without compiled sources (yet) has nothing to check.
  if ! grep -q "\"file\": \"$PWD/${filter%\*}" "$dir/compile_commands.json"; then continue; fi
  cppcheck --project="$dir/compile_commands.json" --file-filter="$filter" --library=googletest \
           --enable=warning,performance,portability --inline-suppr --quiet -j "$jobs" \
           --error-exitcode=1 || status=1
done
[ $status = 0 ] && echo "lint: clean"
exit $status
