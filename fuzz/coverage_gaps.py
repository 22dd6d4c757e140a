#!/usr/bin/env python3
"""What the fuzz corpora do not reach, from llvm-cov's JSON export.

    llvm-cov-14 export BIN -object BIN2 ... -instr-profile=P -skip-expansions > cov.json
    fuzz/coverage_gaps.py cov.json src/core/exports.inc

Prints three tables: the exports whose entry never ran; per source file and
kernel level (the namespace zel::sse2, zel::avx2, zel::avx512, zel::scalar or
none), the functions and lines reached; and every function of src/ that no
input entered. A function counts as reached when any target's binary ran it.
Exits 1 when an export was never entered, so a script can insist on it.
"""
import collections
import json
import re
import subprocess
import sys

LEVELS = ("sse2", "avx2", "avx512", "scalar")


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return out.split("\n")[: len(names)]


def level_of(name):
    m = re.search(r"\bzel::(sse2|avx2|avx512|scalar)::", name)
    return m.group(1) if m else "-"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = json.load(open(sys.argv[1]))["data"][0]
    exports = []
    for line in open(sys.argv[2]):
        m = re.match(r"ZEL_EXPORT\([^,]+, *(\w+), *(\w+),", line)
        if m:
            exports.append(m.group(1))

    raw = [f for f in data["functions"] if "/src/" in f["filenames"][0]]
    names = demangle([f["name"].split(":", 1)[-1] for f in raw])
    # One entry per (file, function): the binaries' counts summed, the
    # lines of the body with their best count.
    funcs = collections.defaultdict(lambda: [0, {}])
    for f, name in zip(raw, names):
        path = f["filenames"][0].split("/src/", 1)[1]
        entry = funcs[(path, name)]
        entry[0] += f["count"]
        for r in f["regions"]:
            # [lineStart, colStart, lineEnd, colEnd, count, file, expandedFile, kind]
            if r[5] != 0 or r[7] != 0:
                continue
            for ln in range(r[0], r[2] + 1):
                entry[1][ln] = max(entry[1].get(ln, 0), r[4])

    entered = {name: count for (path, name), (count, _) in funcs.items() if path == "core/entry_table.cpp"}
    missing = [e for e in exports if entered.get(e, 0) == 0]
    print("exports never entered: %d of %d" % (len(missing), len(exports)))
    for e in missing:
        print("  " + e)

    table = collections.defaultdict(lambda: [0, 0, set(), set()])
    for (path, name), (count, lines) in funcs.items():
        row = table[(path, level_of(name))]
        row[0] += 1
        row[1] += count > 0
        for ln, c in lines.items():
            row[2].add(ln)
            if c > 0:
                row[3].add(ln)
    print("\n| source | level | functions reached | lines reached |")
    print("|---|---|---:|---:|")
    for (path, level), (n, hit, lines, hitLines) in sorted(table.items()):
        if n == hit and lines == hitLines:
            continue
        pct = 100.0 * len(hitLines) / len(lines) if lines else 100.0
        print("| `src/%s` | %s | %d/%d | %.1f%% |" % (path, level, hit, n, pct))
    full = sorted({p for (p, _), (n, hit, ls, hs) in table.items()} -
                  {p for (p, _), (n, hit, ls, hs) in table.items() if n != hit or ls != hs})
    print("(every function and line reached in: %s)" % ", ".join(full))

    print("\nfunctions never entered:")
    for (path, name), (count, _) in sorted(funcs.items()):
        if count == 0:
            print("  %-32s %s" % (path, name[:140]))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
