#!/bin/sh
# Compares zelgrep with GNU grep on the cases of cases.txt: standard output
# (bytes), standard error (with grep's name read as "zelgrep") and the exit
# status must be identical.
#   compare.sh ZELGREP [CASES]
set -u
zelgrep=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
cases=${2:-$here/cases.txt}
if ! grep -P x /dev/null 2>/dev/null && [ $? = 2 ]; then
  echo "SKIP: this grep has no -P"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8
unset GREP_COLORS GREP_COLOR

# Fixtures.
cat > a.txt <<'T'
The quick brown fox jumps over the lazy dog.
the colour and the color
  
123-123 and 45-46
bob@example.org wrote to the fox
brown bread, broken bottle

mixed The THE the. other
The end
T
printf 'fox in b\nnothing\n' > b.txt
printf 'dos x line\r\nx\r\n' > crlf.txt
: > empty.txt
printf 'first line\nlast line x' > noeol.txt
printf 'fox\nthe\n' > pats.txt
printf 'one\0two lines\ntwo\0three\0' > z.bin
printf 'text fox\nbin\0ary fox\n' > nul.bin
printf 'foo ok\nfoo \351 bad\nfoo again\n' > enc.txt
printf 'this is a longer line with \303\251 and more text\nthis is a longer line with \351 bad byte in it\nanother long line with a surrogate \355\240\200 inside it\nfour-byte \360\237\230\200 emoji inside a long enough line\nan overlong \340\200\257 slash in a long line\n' > enc2.txt
# A valid character after 0 to 99 ASCII bytes, then long ASCII runs; and
# characters cut short by ASCII bytes, most of them just before a 16-byte
# step of the UTF-8 check that starts 64 ASCII bytes.
b70=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
LC_ALL=C awk -v b="$b70" 'BEGIN { s = ""; for (k = 0; k < 100; k++) { printf "%s\303\251%s\n", s, b; s = s "a" } }' > utf8ok.txt
for k in 14 15 46 62 64 78 130; do
  LC_ALL=C awk -v k=$k -v b="$b70" 'BEGIN { s = ""; for (j = 0; j < k; j++) s = s "a"; printf "good line\n%s\342\202%s\nlast\n", s, b }' > cut$k.txt
done
# Long lines for the 32-byte UTF-8 check: a character near the start, then
# a faulty or a valid sequence after 90 to 200 more bytes, so that the
# fault falls on every place of a 32-byte step and across its halves.
LC_ALL=C awk -v b="$b70" 'BEGIN {
  split("\342\202|\200|\300\257|\355\240\200|\340\200\257|\360\200\200\257|\377|\303|\360\237\230\200|\303\251|\342\202\254|\340\240\200|\360\220\200\200|\364\217\277\277|\355\237\277", f, "|");
  for (j = 90; j <= 200; j++) for (k = 1; k <= 15; k++) {
    s = ""; for (i = 0; i < j; i++) s = s (i % 2 ? "b" : "a");
    printf "\316\273 %d/%d %s%s%s\n", j, k, s, f[k], b;
  }
}' > utf8long.txt
# More than 64 strings (another search than for a few): rare words, then
# some that occur, short and long, one a prefix of another.
awk 'BEGIN { for (i = 0; i < 90; i++) print "zq" i "x"; print "fox"; print "The end"; print "o"; print "colo"; print "colour"; print "row 4199"; print "BROWN" }' > many.pats
mkdir -p dir/sub
printf 'fox one\n' > dir/one.txt
printf 'a fox\n' > dir/two.log
printf 'fox deep\n' > dir/sub/deep.txt
printf 'no\n' > dir/sub/none.txt
ln -s .. dir/sub/up 2>/dev/null || true  # a loop for -R
# Names for globs: a dot file, upper case, a '*' and a '[' in names, and
# a two-byte character ("?" takes it as one character or as one byte).
mkdir globs
for f in a1.txt .hid B2.TXT 'st*r' x-y.c "$(printf '\303\251.txt')" "$(printf 'a\303\251')" '[x'; do
  printf 'fox\n' > "globs/$f"
done
printf 'x -dash- y\n' >> a.txt
# Larger than a block, so lines and context cross block ends.
# Larger than a mapped window (8 MiB).
awk 'BEGIN { for (i = 0; i < 420000; i++) printf "row %d of the huge file\n", i }' > huge.txt
awk 'BEGIN { for (i = 0; i < 60000; i++) printf "line %d of the big file%s\n", i, (i % 1000 == 7 ? " with fox" : "") }' > big.txt

fail=0 n=0
while IFS= read -r line; do
  case $line in ''|'#'*) continue ;; esac
  n=$((n + 1))
  eval "set -- $line"
  # A case may start with GREP_COLORS=... or GREP_COLOR=..., set for both.
  colors=GREP_COLORS=
  case $1 in GREP_COLORS=*|GREP_COLOR=*) colors=$1; shift ;; esac
  mode=-P
  # -F, alone or in a bundle (-iF, -Fx), -E and -G: grep without -P.
  for a in "$@"; do
    case $a in -E|-G|--fixed-strings|--extended-regexp|--basic-regexp) mode= ;; --*) ;; -*F*) mode= ;; esac
  done
  if [ -n "$mode" ]; then
    env "$colors" grep -P "$@" < b.txt > want.out 2> want.err; want=$?
  else
    env "$colors" grep "$@" < b.txt > want.out 2> want.err; want=$?
  fi
  env "$colors" "$zelgrep" "$@" < b.txt > got.out 2> got.err; got=$?
  # The program's name: "grep:" before messages and in the usage lines.
  sed "s/^grep:/zelgrep:/; s/^Usage: grep /Usage: zelgrep /; s/^Try 'grep --help'/Try 'zelgrep --help'/" want.err > want.err2
  # Pattern errors are worded differently by design; compare their status only.
  if [ "$want" = 2 ] && grep -q -e 'unmatched\|missing\|range out of order\|quantifier\|closing' want.err; then
    cp got.err want.err2
  fi
  if [ "$got" != "$want" ] || ! cmp -s want.out got.out || ! cmp -s want.err2 got.err; then
    fail=$((fail + 1))
    echo "FAIL: zelgrep $line"
    echo "  status: zelgrep $got, grep $want"
    if ! cmp -s want.out got.out; then
      echo "  grep stdout:"; od -c want.out | head -8 | sed 's/^/    /'
      echo "  zelgrep stdout:"; od -c got.out | head -8 | sed 's/^/    /'
    fi
    if ! cmp -s want.err2 got.err; then
      echo "  grep stderr:"; sed 's/^/    /' want.err2 | head -5
      echo "  zelgrep stderr:"; sed 's/^/    /' got.err | head -5
    fi
  fi
done < "$cases"
echo "$((n - fail)) of $n cases agree with GNU grep"
[ "$fail" = 0 ]
