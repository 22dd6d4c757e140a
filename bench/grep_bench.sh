#!/bin/sh
# zelgrep beside GNU grep -P and ripgrep on a ~100 MB text built at run time
# from the corpus files (repeated) plus generated lines with e-mail
# addresses and URIs. Each row runs every tool RUNS times, the tools in a
# new random order each round; the first table gives the medians in
# seconds and the ratio peer median / zelgrep median (above 1.0: zelgrep
# is faster), the second the same for the fastest round of each tool,
# which a shared, loaded machine disturbs less. Output goes to a file in
# memory (not /dev/null, which grep treats as -q). The outputs of zelgrep
# and grep -P are compared.
#   bench/grep_bench.sh [CORPUS_DIR]      (default /work/shared/corpus)
#   ZELGREP=path RUNS=5 SIZE_MB=100 ROWS='literal,-c' bench/grep_bench.sh
# ZELGREP_BASE=path adds another zelgrep (an older build, say) to the same
# rounds, with its ratio to the first.
set -eu
cd "$(dirname "$0")/.."
corpus=${1:-${ZELCH_CORPUS:-/work/shared/corpus}}
runs=${RUNS:-5}
size_mb=${SIZE_MB:-100}
zelgrep=${ZELGREP:-}
if [ -z "$zelgrep" ]; then
  cmake -S . -B build-bench-grep -DZELCH_TESTS=OFF -DZELCH_BENCH=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench-grep -j 4 --target zelgrep_tool >/dev/null
  zelgrep=build-bench-grep/tools/zelgrep/zelgrep
fi
tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
work=$(mktemp -d "$tmp/grep_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
text=$work/text.txt

# The text: the corpus files in turn, with a block of generated lines
# after each round, until it reaches SIZE_MB.
awk 'BEGIN {
  srand(7);
  split("alice bob carol dave erin frank grace heidi ivan judy", n, " ");
  split("example.org mail.example.com post.example.net uni.example.edu", d, " ");
  for (i = 0; i < 20000; i++) {
    a = n[int(rand() * 10) + 1]; b = d[int(rand() * 4) + 1];
    if (i % 3 == 0) printf "From %s.%d@%s about ticket %d: see https://%s/t/%d?x=%d\n", a, i, b, i, b, i, i % 97;
    else if (i % 3 == 1) printf "%s replied at %d:%02d, nothing pending, logging and waiting\n", a, i % 24, i % 60;
    else printf "ftp://files.%s/pub/%d.tar.gz was uploaded by %s\n", b, i, a;
  }
}' > "$work/generated.txt"
files=""
for f in sherlock.txt en-sampled.txt learnx-en.txt learnx-fr-es.txt ru-sampled.txt zh-sampled.txt; do
  [ -f "$corpus/$f" ] && files="$files $corpus/$f"
done
if [ -z "$files" ]; then echo "no corpus files in $corpus" >&2; exit 2; fi
: > "$text"
limit=$((size_mb * 1024 * 1024))
while [ "$(wc -c < "$text")" -lt "$limit" ]; do
  # shellcheck disable=SC2086
  cat $files "$work/generated.txt" >> "$text"
done

echo "text: $(wc -c < "$text") bytes, $(wc -l < "$text") lines; runs per cell: $runs"
echo "load: $(cat /proc/loadavg 2>/dev/null || uptime)"
echo "zelgrep: $zelgrep; $(grep --version | head -1); $(rg --version | head -1)"

python3 - "$zelgrep" "$text" "$work" "$runs" "${ROWS:-}" "${ZELGREP_BASE:-}" <<'EOF'
import hashlib, os, random, statistics, subprocess, sys, time

zelgrep, text, work, runs, only, base = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6]
email = r'[\w.+-]+@[\w-]+\.[\w.-]+'
uri = r'[\w]+://[^/\s?#]+[^\s?#]+(?:\?[^\s#]*)?(?:#[^\s]*)?'
rows = [
    ("literal", ["Holmes"]),
    ("caseless literal", ["-i", "holmes"]),
    ("alternation", ["Holmes|Watson|Moriarty|Lestrade"]),
    (r"\w+ing\b", [r"\w+ing\b"]),
    ("e-mail", [email]),
    ("URI", [uri]),
    ("-c", ["-c", "the"]),
    ("-v", ["-v", "e"]),
    ("-w", ["-w", "the"]),
    ("-o", ["-o", r"\w+ing\b"]),
    ("no match", ["zqxjzqxw"]),
]
if only:
    wanted = only.split(",")
    rows = [r for r in rows if r[0] in wanted]
tools = [
    ("zelgrep", [zelgrep]),
    ("grep -P", ["grep", "-P"]),
    ("rg -j1", ["rg", "--no-ignore", "-j1"]),
    ("rg", ["rg", "--no-ignore"]),
]
if base:
    tools.append(("base", [base]))
env = dict(os.environ, LC_ALL="C.UTF-8")
def run(cmd, out):
    with open(out, "wb") as f:
        t = time.perf_counter()
        rc = subprocess.call(cmd, stdout=f, stderr=subprocess.DEVNULL, env=env)
        return time.perf_counter() - t, rc
results = {}
for name, args in rows:
    times = {t: [] for t, _ in tools}
    digests = {}
    for r in range(runs + 1):  # round 0 warms the cache and is not counted
        order = list(tools)
        random.shuffle(order)
        for tname, cmd in order:
            out = os.path.join(work, "out")
            dt, rc = run(cmd + args + [text], out)
            if r:
                times[tname].append(dt)
            else:
                with open(out, "rb") as f:
                    digests[tname] = (hashlib.md5(f.read()).hexdigest(), os.path.getsize(out), rc)
    results[name] = times
    med = {t: statistics.median(v) for t, v in times.items()}
    same = "same output" if digests["zelgrep"] == digests["grep -P"] else \
        "OUTPUT DIFFERS (zelgrep %d bytes, grep -P %d bytes)" % (digests["zelgrep"][1], digests["grep -P"][1])
    print("%-17s " % name + "  ".join("%s %.3f" % (t, med[t]) for t, _ in tools) + "  [%s]" % same, flush=True)

print()
print("%-17s %9s %9s %9s %9s | %8s %8s %8s" % ("row", "zelgrep", "grep -P", "rg -j1", "rg", "/grep-P", "/rg-j1", "/rg") +
      (" | %9s %8s" % ("base", "/base") if base else ""))
for name, _ in rows:
    t = results[name]
    med = {k: statistics.median(v) for k, v in t.items()}
    z = med["zelgrep"]
    print("%-17s %9.3f %9.3f %9.3f %9.3f | %8.2f %8.2f %8.2f" % (
        name, z, med["grep -P"], med["rg -j1"], med["rg"], med["grep -P"] / z, med["rg -j1"] / z, med["rg"] / z) +
        (" | %9.3f %8.2f" % (med["base"], med["base"] / z) if base else ""))
print("(medians in seconds; ratio = peer / zelgrep, above 1.00 zelgrep is faster; load after: %s)" %
      (open("/proc/loadavg").read().split()[0] if os.path.exists("/proc/loadavg") else "?"))
# On a loaded machine the fastest round of each tool says more about its
# own cost than the median, which other programs push around.
print()
print("%-17s %9s %9s %9s %9s | %8s %8s %8s" % ("row (minima)", "zelgrep", "grep -P", "rg -j1", "rg", "/grep-P", "/rg-j1", "/rg") +
      (" | %9s %8s" % ("base", "/base") if base else ""))
for name, _ in rows:
    lo = {k: min(v) for k, v in results[name].items()}
    z = lo["zelgrep"]
    print("%-17s %9.3f %9.3f %9.3f %9.3f | %8.2f %8.2f %8.2f" % (
        name, z, lo["grep -P"], lo["rg -j1"], lo["rg"], lo["grep -P"] / z, lo["rg -j1"] / z, lo["rg"] / z) +
        (" | %9.3f %8.2f" % (lo["base"], lo["base"] / z) if base else ""))
print("(fastest round of each tool, in seconds; ratio = peer / zelgrep)")
EOF
