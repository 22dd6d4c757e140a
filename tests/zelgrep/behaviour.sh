#!/bin/sh
# zelgrep's own behaviour where there is no grep to compare with: the
# extensions (--replace, --groups, -U), pattern messages and warnings, the
# block search against the line-by-line search, and hostile inputs (an
# unreadable file, a 3 GB sparse file, a 100 MB line, a broken pipe).
#   behaviour.sh ZELGREP MANPAGE MANGEN
set -u
zelgrep=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
abs() { [ -n "$1" ] && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
manpage=$(abs "${2:-}")
mangen=$(abs "${3:-}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8
fail=0 n=0

# check NAME WANT-STATUS WANT-STDOUT -- COMMAND...: stdout compared exactly.
check() {
  name=$1 want=$2 wantout=$3
  shift 3
  n=$((n + 1))
  got=$("$@" 2>err.txt)
  rc=$?
  if [ "$rc" != "$want" ] || [ "$got" != "$wantout" ]; then
    fail=$((fail + 1))
    echo "FAIL $name: status $rc (want $want)"
    echo "  got:  $(printf '%s' "$got" | head -c 300)"
    echo "  want: $wantout"
    sed 's/^/  stderr: /' err.txt | head -5
  fi
}
# check_err NAME TEXT: the last command's standard error holds TEXT.
check_err() {
  n=$((n + 1))
  if ! grep -qF -- "$2" err.txt; then
    fail=$((fail + 1))
    echo "FAIL $1: stderr lacks '$2'"
    sed 's/^/  stderr: /' err.txt | head -5
  fi
}

printf 'price 3,50 EUR\nkey=value\nno pair\nx=1 y=22\n' > t.txt

# --replace: the library's template syntax plus "$$".
check replace 0 'price $3.50 EUR' "$zelgrep" --replace='$$$1.$2' '(\d+),(\d+)' t.txt
check replace-o 0 '[key]
[x]
[y]' "$zelgrep" -o --replace='[$1]' '(\w+)=' t.txt
check replace-missing-group 0 'price <> EUR' "$zelgrep" --replace='<$7>' '\d+,\d+' t.txt
check replace-bad 2 '' "$zelgrep" --replace='$x' 'a' t.txt
check_err replace-bad-message "bad replacement template"
# --groups: the captures of each match, tab-separated.
check groups 0 "key	value
x	1
y	22" "$zelgrep" --groups '(\w+)=(\w+)' t.txt
# -U: a match across lines prints every line it touches.
printf 'begin\nmiddle\nend\nother\n' > u.txt
check multiline 0 'begin
middle
end' "$zelgrep" -U 'begin\nmiddle\nend' u.txt
check multiline-o 0 'gin
mid' "$zelgrep" -U -o 'gin\nmid' u.txt
check multiline-dotall 0 '4' "$zelgrep" -U -c --multiline-dotall 'begin.*other' u.txt
check multiline-anchors 0 'middle' "$zelgrep" -U -o '^mid\w+$' u.txt
check multiline-none 1 '' "$zelgrep" -U 'end\nbegin' u.txt
# Each match is found with the text's own start: ^ does not match again
# right after a match; -c counts lines.
printf 'abcabc\nxabc\n' > u2.txt
check multiline-restart 0 'abc' "$zelgrep" -U -o '^abc' u2.txt
check multiline-count 0 '2' "$zelgrep" -U -c 'abc' u2.txt
check multiline-lines 0 '1:abcabc
2:xabc' "$zelgrep" -U -n 'c\nx' u2.txt
# A bad pattern: status text, the pattern, a caret under the offset.
check bad-pattern 2 '' "$zelgrep" 'ab(c' t.txt
n=$((n + 1))
if [ "$(sed -n 2,3p err.txt)" != "  ab(c
      ^" ]; then fail=$((fail + 1)); echo "FAIL caret:"; cat err.txt; fi
check_err bad-pattern-status "unbalanced parenthesis or bad group (zelErrRegExpStructure) at offset 4"
check bad-pattern-utf8 2 '' "$zelgrep" 'é(x' t.txt
n=$((n + 1))
if [ "$(sed -n 3p err.txt)" != "     ^" ]; then fail=$((fail + 1)); echo "FAIL caret after UTF-8:"; cat err.txt; fi
# Escapes PCRE reads differently are named on stderr; the search still runs.
check warn-h 0 'key=value' "$zelgrep" 'key\h?=' t.txt
check_err warn-h-text "\\h at offset 3 is the letter 'h' here, not PCRE's horizontal white space"
check warn-named 2 '' "$zelgrep" '(?<k>\w+)=' t.txt
check_err warn-named-text "no named groups"
# Possessive quantifiers and branch resets: refused, with what to write.
while IFS='#' read -r p msg; do
  check "warn-$p" 2 '' "$zelgrep" -- "$p" t.txt
  check_err "warn-$p-text" "$msg"
done <<'T'
ke++y#++ at offset 2: the engine has no possessive quantifiers; write an atomic group, as (?>x+) for x++
k\w*+#*+ at offset 3: the engine has no possessive quantifiers; write an atomic group, as (?>x*) for x*+
k(?:e)?+#?+ at offset 6: the engine has no possessive quantifiers; write an atomic group, as (?>x?) for x?+
e{1,2}+#}+ at offset 5: the engine has no possessive quantifiers; write an atomic group, as (?>x{n,m}) for x{n,m}+
(?|k|v)#(?| at offset 0: the engine has no branch reset groups; write (?:...|...) and number the groups
T
# No such warning for a '+' after an escaped or bracketed '+', or quoted.
for p in 'a\++' '[+]+' '\Qa++\E'; do
  "$zelgrep" -c -- "$p" t.txt > /dev/null 2> err.txt
  n=$((n + 1)); if grep -q possessive err.txt; then fail=$((fail + 1)); echo "FAIL warning for '$p'"; fi
done
check no-warn 0 'key=value' "$zelgrep" --no-pattern-warnings 'key\h?=' t.txt
n=$((n + 1)); if [ -s err.txt ]; then fail=$((fail + 1)); echo "FAIL no-warn: stderr not empty"; fi
# Options after operands, abbreviations and bundles, as getopt_long.
check late-option 0 '2:key=value' "$zelgrep" key t.txt -n
check abbrev 0 '1' "$zelgrep" --cou key t.txt
check bundle 0 '2:key' "$zelgrep" -no key t.txt
check ambiguous 2 '' "$zelgrep" --no key t.txt
check_err ambiguous-text "option '--no' is ambiguous"
check unknown 2 '' "$zelgrep" --frobnicate key t.txt
check_err unknown-text "unrecognized option '--frobnicate'"

# The block search equals the search of each line alone, also for classes
# that could match a newline and for look-arounds at line ends.
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "line %d: a-b  c_d \"q%d\" x%%y\t(z) %s\n", i, i % 7, (i % 5 ? "end" : "") }' > many.txt
printf '\n\nfoo bar\n  \nlast' >> many.txt
for p in '\s+end$' '[^"]+"$' '\W\(' '\D{3}' 'd\s*$' '(?<!\S)end' 'x(?!\w)' '[\s\S]{2}q' \
         'lin?e \d' 'b {1,2}c_d' 'ne{1}: a' 'ne \d{2}:' 'ine+ \d' '\p{L}+\d' '^$' '^\s*$' '"[^"]*"' '[\t ]end' '(?=\s)' 'a\Wb' '\bend\b' 'last$' '[^a]$'; do
  for opt in -c -n -o; do
    n=$((n + 1))
    "$zelgrep" $opt -- "$p" many.txt > block.out 2>/dev/null
    ZELGREP_LINE_BY_LINE=1 "$zelgrep" $opt -- "$p" many.txt > line.out 2>/dev/null
    if ! cmp -s block.out line.out; then
      fail=$((fail + 1)); echo "FAIL block search differs from line by line: $opt '$p'"
    fi
  done
done

# -r without a file searches "." and names files without "./".
mkdir rdir && printf 'fox\n' > rdir/f.txt
check implicit-dot 0 'f.txt:fox' sh -c "cd rdir && $zelgrep -r fox"
# A file that is also the output is not read.
printf 'fox\n' > self.txt
n=$((n + 1))
"$zelgrep" fox self.txt >> self.txt 2>err.txt; rc=$?
if [ "$rc" != 2 ] || [ "$(cat self.txt)" != fox ] || ! grep -q 'self.txt: input file is also the output' err.txt; then
  fail=$((fail + 1)); echo "FAIL input is output: status $rc"; cat err.txt
fi

# Where the engine starts in a line (after the bytes the leading atoms
# cannot match) changes nothing: the same on text made for it, with -i too.
awk 'BEGIN {
  split("thing things singing ringer bRINGs King,ing ing _ing 9ing a.b@c.d x@y @z q@ http://a.b/c ftp://x :// ab::cd 12:34 1:2 xend end", w, " ");
  for (i = 0; i < 4000; i++) { s = ""; for (j = 0; j < 6; j++) s = s w[(i * 7 + j * 13) % 22 + 1] (j % 2 ? " " : "-"); print s }
}' > words.txt
for p in '\w+ing\b' '\w*ing' '[a-z]+ing' '[\w.+-]+@[\w-]+\.[\w.-]+' '\w+@' '[\w]+://\S+' '\d+:\d+' 'x?end' \
         '[A-Z]\w*ING' '\s?ing\b' 'b{0,2}@' '\w{2}ing' '\w+ing(?<=.thing)' '\w+ing$' \
         '[\w]+://[^/\s?#]+[^\s?#]+(?:\?[^\s#]*)?(?:#[^\s]*)?' 'th\w+(ing)?s?' 'a\.b@c\.d?\w*' 'i(n)+' 'ng{2,}' \
         'r?ing\b|@\w*' '(thing)s?\1?' '\d+:\d+|x?end' 'th\w+|\w+@\w|ab::' '(?:ing)|ab::' 'ng\b|[a-z]+(?=::)' \
         'thingx\E?' 'thingx(?#c)?' '[ab]\E{}' 'i\E{}ng' 'ing\E+|@z' \
         't[a-z]+[a-z]' 'i[^\s,]+[^\s]' 'h\w+\w' '[\w]+:/[^/]+[^\s]' 'R[A-Z]{1,2}[A-Z]s?' 'g[^-]+?[^-\s]'; do
  for opt in -c -n -o -in -io -v -cv -w -x -l; do
    n=$((n + 1))
    "$zelgrep" $opt -- "$p" words.txt > block.out 2>/dev/null
    ZELGREP_LINE_BY_LINE=1 "$zelgrep" $opt -- "$p" words.txt > line.out 2>/dev/null
    if ! cmp -s block.out line.out; then
      fail=$((fail + 1)); echo "FAIL start of the search changes the result: $opt '$p'"
    fi
  done
done

# Several patterns, each holding a literal: only lines with one of them
# are searched, which changes nothing.
for pats in '-e \w+ing\b -e \d+:' '-e th\w+ -e ab::\w* -e @z' '-e King -e bRIN\w' '-e ://\w* -e q@'; do
  for opt in -c -n -o -i -v -w -x -l; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    "$zelgrep" $opt $pats words.txt > block.out 2>/dev/null
    # shellcheck disable=SC2086
    ZELGREP_LINE_BY_LINE=1 "$zelgrep" $opt $pats words.txt > line.out 2>/dev/null
    if ! cmp -s block.out line.out; then
      fail=$((fail + 1)); echo "FAIL literals of several patterns change the result: $opt $pats"
    fi
  done
done

# More than 64 strings are found in one pass with a table: the same lines
# as the line-by-line search, with -i, -w, -x and -v too.
awk 'BEGIN { for (i = 0; i < 80; i++) print "zz" i; print "ing"; print "bRIN"; print "a.b@c"; print "12:34"; print "x"; print "thing-http://a.b/c bRINGs-12:34 9ing-" }' > set.pats
for opt in -c -n -o -i -io -w -iw -x -v -cv; do
  for mode in -F ''; do
    n=$((n + 1))
    "$zelgrep" $opt $mode -f set.pats words.txt > block.out 2>/dev/null
    ZELGREP_LINE_BY_LINE=1 "$zelgrep" $opt $mode -f set.pats words.txt > line.out 2>/dev/null
    if ! cmp -s block.out line.out; then
      fail=$((fail + 1)); echo "FAIL the table of many strings changes the result: $opt $mode"
    fi
  done
done

# Lines are selected with a shorter pattern: items that can match nothing
# are dropped at both ends, a last repeat is cut to its least count and a
# first repeat of one ASCII byte becomes a look-behind, in each
# alternative; never where -w or -x wrap the pattern or with a
# back-reference (the selected lines are compared with the line-by-line
# search above).
while IFS='|' read -r p want; do
  n=$((n + 1))
  ZELGREP_DEBUG_METHOD=1 "$zelgrep" -c -- "$p" /dev/null > /dev/null 2> err.txt
  got=$(sed -n 's/.*; lines selected by //p' err.txt)
  if [ "$got" != "$want" ]; then
    fail=$((fail + 1)); echo "FAIL shorter pattern for '$p': '$got' (want '$want')"
  fi
done <<'T'
[\w]+://[^/\s?#]+[^\s?#]+(?:\?[^\s#]*)?(?:#[^\s]*)?|(?<=[\w])://[^/\s?#][^\s?#]
x[ab]+[abc]|x[ab][abc]
x[^ab]+?[^a]|x[^ab][^a]
x\w{1,4}\w|x\w\w
x\d+\d+y?|x\d\d
é[ab]+[ab]|é[ab][ab]
x[^a]+[^ab]|
x[ab]+[^c]|
x\d+\w|
x.+.|
a[bc]+[a-c]|
x[ab]*[abc]|
x[ab]+[abc]{2}|
\d+:\d+|(?<=\d):\d
a?b*c+d|(?<=c)d
x*y|y
a+|a
[^a]+b|
.+x|
\p{L}+x|
ab{2,5}c{3,}?d*|ab{2,5}c{3}
a{,3}b{,}c|c
(?:ab)+x?|(?:ab)
é+|
a(b)?\1|
a(?i)b+|
a\Qb+\E+|
\w+ing\b|(?<=\w)ing\b
T
for opt in -w -x; do
  n=$((n + 1))
  ZELGREP_DEBUG_METHOD=1 "$zelgrep" $opt -c 'ab+c?' /dev/null > /dev/null 2> err.txt
  if grep -q 'lines selected by' err.txt; then
    fail=$((fail + 1)); echo "FAIL shorter pattern used with $opt: $(cat err.txt)"
  fi
done

# Hostile inputs.
# An unreadable file: the reason from the system. Root reads it anyway, so
# as root the check runs as nobody where setpriv is there.
printf 'secret\n' > locked.txt; chmod 000 locked.txt
asUser=
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null 2>&1 && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    asUser="setpriv --reuid=65534 --regid=65534 --clear-groups"
    chmod 711 "$work"
  else
    asUser=skip
  fi
fi
if [ "$asUser" = skip ] || { [ -n "$asUser" ] && ! $asUser test -x "$zelgrep"; }; then
  echo "skip: unreadable file (running as root, cannot run as another user)"
else
  # The error comes after the output of the readable file before it.
  check unreadable 2 't.txt:key=value' $asUser "$zelgrep" key t.txt locked.txt
  check_err unreadable-text "zelgrep: locked.txt: Permission denied"
fi
chmod 600 locked.txt
# A directory without -r, a missing file: grep's messages, status 2 even
# after a match, 0 with -q when something matched.
mkdir d
check directory 2 't.txt:key=value' "$zelgrep" key t.txt d
check_err directory-text "zelgrep: d: Is a directory"
check quiet-error 0 '' "$zelgrep" -q key missing.txt t.txt
# Output lines are checked for UTF-8 in a UTF-8 locale: a line with a byte
# sequence that is no character is left out, and "binary file matches" is
# said at the end; -a prints it. Each line opens with a valid two-byte
# character, so the check starts at the line's first block, and the
# sequence sits at BEFORE bytes after it, with AFTER more bytes behind:
# under 16 bytes in all (the byte-at-a-time check), across the first
# 16-byte block's end and the second's (16-byte blocks), and across the
# ends of the first and second 32-byte blocks of a line over 128 bytes.
# The valid sequences among the bad ones (the smallest and largest second
# byte after each lead with its own rule) must still print.
hexbytes() { for h in "$@"; do printf "\\$(printf %o "0x$h")"; done; }
pad() { awk -v n="$1" 'BEGIN { while (n-- > 0) printf "a" }'; }
utf8_case() { # NAME VALID(1|0) HEX...
  ucase=$1 uvalid=$2
  shift 2
  for uat in 0:0 9:0 25:0 23:200 25:200 57:200; do
    ubefore=${uat%:*}
    uline="key $(hexbytes C3 A9)$(pad "$ubefore")$(hexbytes "$@") tail$(pad "${uat#*:}")"
    printf '%s\n' "$uline" > enc.txt
    if [ "$uvalid" = 1 ]; then
      check "utf8-$ucase-$uat" 0 "$uline" "$zelgrep" key enc.txt
      check "utf8-$ucase-$uat-o" 0 "tail" "$zelgrep" -o 'tail' enc.txt
    else
      check "utf8-$ucase-$uat" 0 '' "$zelgrep" key enc.txt
      check_err "utf8-$ucase-$uat-message" "zelgrep: enc.txt: binary file matches"
      check "utf8-$ucase-$uat-text" 0 "$uline" "$zelgrep" -a key enc.txt
    fi
  done
}
for lead in F5 F6 F7 F8 FB FC FD FE FF; do utf8_case "lead-$lead" 0 "$lead" 80 80 80; done
utf8_case above-max-90 0 F4 90 80 80
utf8_case above-max-BF 0 F4 BF BF BF
utf8_case max 1 F4 8F BF BF
utf8_case overlong-C0 0 C0 80
utf8_case overlong-C1 0 C1 BF
utf8_case two-C2 1 C2 80
utf8_case overlong-E0-80 0 E0 80 80
utf8_case overlong-E0-9F 0 E0 9F BF
utf8_case three-E0-A0 1 E0 A0 80
utf8_case overlong-F0-80 0 F0 80 80 80
utf8_case overlong-F0-8F 0 F0 8F BF BF
utf8_case four-F0-90 1 F0 90 80 80
utf8_case surrogate-A0 0 ED A0 80
utf8_case surrogate-BF 0 ED BF BF
utf8_case below-surrogates 1 ED 9F BF
utf8_case lone-continuation 0 80
utf8_case cut-three 0 E2 82
utf8_case cut-four 0 F0 9F 98
rm -f enc.txt
# A 3 GB sparse file: 0 bytes make it binary and cut it into short lines,
# so memory stays small; the match at its end is found.
if truncate -s 3G sparse.bin 2>/dev/null; then
  printf 'needle\n' >> sparse.bin
  check sparse 0 '' "$zelgrep" needle sparse.bin
  check_err sparse-text "zelgrep: sparse.bin: binary file matches"
  # With -v every 0 byte is an empty line that is selected: 3 GiB of them.
  check sparse-invert-count 0 '3221225472' "$zelgrep" -v -c needle sparse.bin
  rm -f sparse.bin
else
  echo "skip: no sparse file support here"
fi
# A 100 MiB line: the buffer grows to hold it; the match at its end counts.
awk 'BEGIN { s = "abcdefghij"; for (i = 0; i < 20; i++) s = s s; for (i = 0; i < 10; i++) printf "%s", s; }' > long.txt
printf 'NEEDLE\nshort NEEDLE\n' >> long.txt
check long-line 0 '2' "$zelgrep" -c NEEDLE long.txt
check long-line-o 0 'NEEDLE
NEEDLE' "$zelgrep" -o 'NEED\w+' long.txt
rm -f long.txt
# A broken pipe: the first line arrives whole, and nothing is said.
awk 'BEGIN { for (i = 0; i < 200000; i++) print "row " i " of many" }' > rows.txt
first=$("$zelgrep" row rows.txt 2>err.txt | head -1)
n=$((n + 1))
if [ "$first" != "row 0 of many" ] || [ -s err.txt ]; then
  fail=$((fail + 1)); echo "FAIL broken pipe: got '$first'"; cat err.txt
fi
# Standard input from a pipe, in pieces smaller than a line.
check pipe 0 '1:row 199999 of many' sh -c "tail -1 rows.txt | $zelgrep -n 'row 1\\d+'"

# The man page is the one generated from the option table, and --help and
# the man page name every long option.
if [ -n "$manpage" ] && [ -n "$mangen" ]; then
  n=$((n + 1))
  if ! "$mangen" | cmp -s - "$manpage"; then
    fail=$((fail + 1)); echo "FAIL zelgrep.1 is stale: rebuild it with the zelgrep_manpage target"
  fi
  "$zelgrep" --help > help.txt
  for opt in $(sed -n 's/^\.TP$//; s/.*\\fB\\-\\-\([a-z-]*\)\\fR.*/\1/p' "$manpage" | sed 's/\\-/-/g'); do
    n=$((n + 1))
    grep -q -- "--$opt" help.txt || { fail=$((fail + 1)); echo "FAIL --help lacks --$opt"; }
  done
fi

echo "$((n - fail)) of $n checks passed"
[ "$fail" = 0 ]
