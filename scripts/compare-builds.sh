#!/bin/sh
# Builds the regular-expression tests and tests/regex_deep_cases.cpp in
# several configurations, runs them, and fails when any test fails or when
# the deep searches print anything different in any build: the result of a
# search must depend on the program, the text and the match limit only.
#   scripts/compare-builds.sh              the four builds below
#   COMPARE_BUILDS="gcc-debug clang-release" scripts/compare-builds.sh
#   COMPARE_JOBS=2 scripts/compare-builds.sh
# Builds:
#   gcc-debug      g++, Debug                     (build-compare-gcc-debug)
#   clang-release  clang++, Release               (build-compare-clang-release)
#   default        the compiler found by CMake, the default build type
#                  (build-ARCH, as scripts/test.sh builds it)
#   sanitize       the same with AddressSanitizer + UndefinedBehaviorSanitizer
#                  (build-ARCH-san, as ZELCH_SANITIZE=1 scripts/test.sh)
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh libgtest-dev libpcre2-dev pkg-config clang
builds=${COMPARE_BUILDS:-"gcc-debug clang-release default sanitize"}
jobs=${COMPARE_JOBS:-$(nproc 2>/dev/null || echo 2)}
arch=${ZELCH_ARCH:-x86-64-v3}
targets="regex_match_test regex_search_test regex_compile_test regex_replace_test regex_deep_cases"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for b in $builds; do
  # The default and sanitizer builds are those of scripts/test.sh (same
  # directory and options), so after it they need no compiling here.
  # Warnings outside the regex code must not stop the two extra builds:
  # their compiler runs through a launcher that adds -Wno-error after the
  # project's -Werror.
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/build-compare-$b/no-werror"
  case $b in
    gcc-debug|clang-release)
      dir=build-compare-$b
      mkdir -p "$dir"
      printf '#!/bin/sh\nexec "$@" -Wno-error\n' >"$dir/no-werror"
      chmod +x "$dir/no-werror" ;;
  esac
  case $b in
    gcc-debug)
      set -- -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc "$launcher" ;;
    clang-release)
      set -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang "$launcher" ;;
    default) dir=build-$arch; set -- -DZELCH_SANITIZE=OFF -DZELCH_BENCH=ON ;;
    sanitize) dir=build-$arch-san; set -- -DZELCH_SANITIZE=ON -DZELCH_BENCH=ON ;;
    *) echo "unknown build $b" >&2; exit 2 ;;
  esac
  echo "== $b"
  cmake -S . -B "$dir" -DZELCH_ARCH="$arch" -DZELCH_TESTS=ON "$@" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" --target $targets >"$out/$b.build" 2>&1 || {
    tail -30 "$out/$b.build"; echo "$b: build failed"; exit 1; }
  for t in regex_match_test regex_search_test regex_compile_test regex_replace_test; do
    if ! "$dir/tests/$t" --gtest_brief=1 >"$out/$b.$t" 2>&1; then
      tail -40 "$out/$b.$t"
      echo "$b: $t failed"
      status=1
    fi
  done
  # The deep searches run on a thread with a 1 MiB stack.
  if ! "$dir/tests/regex_deep_cases" >"$out/$b.deep" 2>"$out/$b.deep.err"; then
    cat "$out/$b.deep.err"
    echo "$b: regex_deep_cases failed"
    status=1
  fi
  echo "$b: $(wc -l <"$out/$b.deep") deep searches"
done
first=
for b in $builds; do
  if [ -z "$first" ]; then first=$b; continue; fi
  if ! cmp -s "$out/$first.deep" "$out/$b.deep"; then
    echo "the deep searches differ between $first and $b:"
    diff "$out/$first.deep" "$out/$b.deep" | head -20
    status=1
  fi
done
if ! cmp -s "$out/$first.deep" tests/regex_deep_cases.expected; then
  echo "the deep searches differ from tests/regex_deep_cases.expected:"
  diff tests/regex_deep_cases.expected "$out/$first.deep" | head -20
  status=1
fi
[ $status = 0 ] && echo "all builds agree: $builds"
exit $status
