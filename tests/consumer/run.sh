#!/bin/sh
# Installs the build in BUILD_DIR under a fresh prefix, then builds and runs
# a C and a C++ consumer against it, once through the CMake package and
# once through pkg-config. The build's own library type (shared, or static
# with BUILD_SHARED_LIBS=OFF) is the one installed and tested.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(find "$prefix" -name 'libzelch.so' -o -name 'libzelch.a' | head -1)
libdir=$(dirname "$lib")
kind=shared
case $lib in *.a) kind=static ;; esac
echo "installed: $kind library in $libdir"
[ -f "$prefix/include/zelch.hpp" ] || { echo "zelch.hpp not installed"; exit 1; }

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer_c"
"$work/cmake/consumer_cpp"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc $(pkg-config --cflags zelch) "$here/consumer.c" -o "$work/pc_c" $(pkg-config --libs zelch) -Wl,-rpath,"$libdir"
# shellcheck disable=SC2046
c++ -std=c++17 $(pkg-config --cflags zelch) "$here/consumer.cpp" -o "$work/pc_cpp" $(pkg-config --libs zelch) \
    -Wl,-rpath,"$libdir"
"$work/pc_c"
"$work/pc_cpp"
if [ "$kind" = static ]; then
  # Linked in: the programs load no zelch library at run time.
  for p in "$work/pc_c" "$work/pc_cpp" "$work/cmake/consumer_c"; do
    if readelf -d "$p" | grep -q 'NEEDED.*libzel'; then echo "$p loads a zelch library"; exit 1; fi
  done
fi
