#!/bin/sh
# Builds tests/consumer/subproject, a parent project that takes zelch in
# with add_subdirectory, with the static library (BUILD_SHARED_LIBS=OFF set
# by the parent), and runs its two programs. Uses the compilers given as
# CC and CXX.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$src/tests/consumer/subproject" -B "$work" -DZELCH_SOURCE="$src" -DBUILD_SHARED_LIBS=OFF \
      -DEXPECTED_BUILD_TYPE= >/dev/null
cmake --build "$work" -j "${ZELCH_SUBPROJECT_JOBS:-2}" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
grep -q "unused variable" "$work/build.log" || { echo "the parent's warning did not show"; exit 1; }
"$work/parent_c"
"$work/parent_cpp"
echo "subproject: library only, parent flags unchanged, static programs run"

