#!/bin/sh
# Runs the zelgrep example on the bundled sample text and compares its output
# and exit status with the expected ones.
#   zelgrep_check.sh ZELGREP SAMPLE
set -u
g=$1
s=$2
fail=0

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT COMMAND...
check() {
  name=$1 status=$2 want=$3
  shift 3
  got=$("$@" 2>/dev/null)
  rc=$?
  if [ "$rc" != "$status" ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: status $rc (want $status)"
    echo "  got:  $got"
    echo "  want: $want"
    fail=1
  fi
}

nl='
'
check count 0 "2" "$g" -c fox "$s"
check lines-caseless 0 "The quick brown fox jumps over the lazy dog.${nl}How vexingly quick daft zebras jump!${nl}The five boxing wizards jump quickly." "$g" -i QUICK "$s"
check only-matches 0 "holmes@bakerstreet.example${nl}dr.watson+cases@example.org" "$g" -o '[\w.+-]+@[\w-]+\.[\w.-]+' "$s"
check only-matches-groups 0 "192.168.0.17${nl}10.0.0.256" "$g" -o '\b((\d{1,3})\.){3}\d{1,3}\b' "$s"
check utf8 0 "café${nl}Zürich" "$g" -o '\b\w+\xC3[\xA9\xBC]\w*' "$s"
check extended 0 "fox${nl}fox" "$g" -o -x 'f o x  # a comment' "$s"
check no-match 1 "" "$g" zzz "$s"
check stdin 0 "<abc> <abd>" sh -c "printf 'abc abd\n' | '$g' -r '<\$&>' 'ab.'"
check replace-groups 0 "[ann] [bob]." sh -c "printf 'ann@home bob@work.\n' | '$g' -r '[\$1]' '(\\w+)@\\w+'"
check multi-line 0 "# one${nl}# two" sh -c "printf 'one\ntwo' | '$g' -m -r '# \$&' '^'"
check two-files 0 "$s:3${nl}$s:3" "$g" -c 'jump' "$s" "$s"
check bad-pattern 2 "" "$g" 'a(b' "$s"
check bad-template 2 "" "$g" -r 'x$' a "$s"
check missing-file 2 "" "$g" a /nonexistent/file
msg=$("$g" 'ab[c' "$s" 2>&1 >/dev/null)
case $msg in
  *"offset"*) ;;
  *) echo "FAIL bad-pattern message: $msg"; fail=1 ;;
esac
exit $fail
