#!/bin/sh
# Installs the build in BUILD_DIR under a fresh prefix, then builds and runs
# a C and a C++ consumer against it, once through the CMake package and
# once through pkg-config.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$prefix/lib
[ -d "$libdir" ] || libdir=$(dirname "$(find "$prefix" -name 'libzelch.so' | head -1)")

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer_c"
"$work/cmake/consumer_cpp"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc $(pkg-config --cflags zelch) "$here/consumer.c" -o "$work/pc_c" $(pkg-config --libs zelch) -Wl,-rpath,"$libdir"
c++ -std=c++17 $(pkg-config --cflags zelch) "$here/consumer.cpp" -o "$work/pc_cpp" $(pkg-config --libs zelch) -Wl,-rpath,"$libdir"
"$work/pc_c"
"$work/pc_cpp"
