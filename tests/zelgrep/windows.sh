#!/bin/sh
# zelgrep.exe under Wine: binary standard output ("\n", never "\r\r\n" or
# "\r\n" added), the exit statuses and messages, a binary file and standard
# input.
#   windows.sh ZELGREP.EXE [WINE]
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
wine=${2:-wine}
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$exe" . 2>/dev/null
dir=$(dirname "$exe")
cp "$dir"/*.dll . 2>/dev/null
printf 'one fox\r\ntwo\nthree fox\n' > in.txt
printf 'text\0fox\n' > bin.dat
fail=0 n=0
expect() {  # NAME WANT-STATUS WANT-OCTAL-DUMP COMMAND...
  name=$1 want=$2 dump=$3
  shift 3
  n=$((n + 1))
  "$@" > out.bin 2> err.txt
  rc=$?
  got=$(od -An -c out.bin | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  if [ "$rc" != "$want" ] || [ "$got" != "$dump" ]; then
    fail=$((fail + 1))
    echo "FAIL $name: status $rc (want $want), output '$got' (want '$dump')"
    cat err.txt
  fi
}
z="$wine ./$(basename "$exe")"
expect lines 0 'o n e f o x \r \n t h r e e f o x \n' $z fox in.txt
expect count 0 '2 \n' $z -c fox in.txt
expect only 0 'f o x \n f o x \n' $z -o fox in.txt
expect none 1 '' $z zebra in.txt
expect missing 2 '' $z fox missing.txt
n=$((n + 1)); grep -q 'zelgrep: missing.txt: No such file or directory' err.txt || { fail=$((fail + 1)); echo "FAIL missing: $(cat err.txt)"; }
expect binary 0 '' $z fox bin.dat
n=$((n + 1)); grep -q 'zelgrep: bin.dat: binary file matches' err.txt || { fail=$((fail + 1)); echo "FAIL binary: $(cat err.txt)"; }
expect stdin 0 't w o \n' sh -c "$z two < in.txt"
expect regex 0 '3 : t h r e e f o x \n' $z -n 'th\w+ fox$' in.txt
mkdir -p tree/sub && printf 'fox\n' > tree/sub/deep.txt
expect recursive 0 't r e e / s u b / d e e p . t x t : f o x \n' $z -r fox tree
expect option-late 0 '2 \n' $z fox in.txt -c
expect dir-skip 0 'i n . t x t : t h r e e f o x \n' $z -d skip three tree in.txt
expect tab-aligned 0 'i n . t x t : \t t h r e e f o x \n' $z -T -H three in.txt
echo "$((n - fail)) of $n checks passed under Wine"
[ "$fail" = 0 ]
