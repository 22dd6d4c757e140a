#!/usr/bin/env python3
"""Adds instruction-set level variants of the seeds to a regression corpus.

The string targets read the kernel level and the core library's SSE4.2
answer from their first input byte (KernelChoice in fuzz_support.h), the
replacement target the level from bits 2-3 of its fifth byte, so every
seed ran the exports at one level only. This script writes each seed's
variants at the other levels (and, for the first-byte targets, with the
other SSE4.2 answer), runs each through the target built with clang's
source-based coverage (fuzz/coverage.sh leaves it in build-fuzz/coverage/),
and keeps, greedily, the variants that enter a function that neither the
corpus nor an earlier kept variant entered. The kept ones are named
<seed>-L<level>[-s<answer>]. With --pool=DIR (e.g. a campaign's evolved
corpus, build-fuzz/campaign/TARGET) the inputs of DIR are candidates too,
after the variants (at most --max-pool of them, default 800, spread
evenly over DIR's sorted names); those kept are named pool-<name>.

    fuzz/level_seeds.py TARGET            e.g. find_fuzz; writes into fuzz/corpus/find/
    fuzz/level_seeds.py --dry-run TARGET  prints what it would add
    fuzz/level_seeds.py --pool=build-fuzz/campaign/find_fuzz find_fuzz
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROFDATA = os.environ.get("LLVM_PROFDATA", "llvm-profdata-14")
FIRST_BYTE = {"case_fuzz", "compare_fuzz", "edit_fuzz", "find_fuzz", "find_set_fuzz", "hash_fuzz", "list_fuzz",
              "trim_fuzz", "utf_fuzz"}
FIFTH_BYTE = {"regex_replace_fuzz"}


def entered(binary, paths, scratch):
    """The functions a run of binary over paths entered."""
    raw = os.path.join(scratch, "run.profraw")
    data = os.path.join(scratch, "run.profdata")
    env = dict(os.environ, LLVM_PROFILE_FILE=raw)
    known = os.path.join(ROOT, "fuzz", "known-failures.txt")
    run = subprocess.run([binary, "--timeout=20", "--known=" + known] + paths, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if run.returncode != 0:
        # A failing or hanging input is no seed: report it, add nothing.
        print("  %s: status %d, left out" % (" ".join(paths), run.returncode))
        return set()
    subprocess.run([PROFDATA, "merge", "-o", data, raw], check=True)
    out = subprocess.run([PROFDATA, "show", "--all-functions", data], capture_output=True, text=True,
                         check=True).stdout
    names, name = set(), None
    for line in out.splitlines():
        if line.startswith("  ") and line.rstrip().endswith(":") and not line.startswith("    "):
            name = line.strip()[:-1]
        elif line.strip().startswith("Function count:") and name is not None:
            if int(line.split(":")[1]) > 0:
                names.add(name)
            name = None
    return names


def variants(target, data):
    if target in FIRST_BYTE and data:
        for level in range(4):
            for answer in range(2):
                b = (data[0] & ~7) | level | answer << 2
                if b != data[0]:
                    yield "L%d-s%d" % (level, answer), bytes([b]) + data[1:]
    elif target in FIFTH_BYTE and len(data) >= 5:
        for level in range(4):
            b = (data[4] & ~12) | level << 2
            if b != data[4]:
                yield "L%d" % level, data[:4] + bytes([b]) + data[5:]


def main():
    args = sys.argv[1:]
    dry = "--dry-run" in args
    pool = [a.split("=", 1)[1] for a in args if a.startswith("--pool=")]
    maxPool = [int(a.split("=", 1)[1]) for a in args if a.startswith("--max-pool=")] or [800]
    args = [a for a in args if a != "--dry-run" and not a.startswith("--")]
    if len(args) != 1 or (args[0] not in FIRST_BYTE | FIFTH_BYTE and not pool):
        sys.exit(__doc__)
    target = args[0]
    binary = os.path.join(ROOT, "build-fuzz", "coverage", target)
    corpus = os.path.join(ROOT, "fuzz", "corpus", target[: -len("_fuzz")])
    known = set()
    for line in open(os.path.join(ROOT, "fuzz", "known-failures.txt")):
        if line.strip() and not line.startswith("#"):
            known.add(line.split()[0].split("/", 1)[1])
    with tempfile.TemporaryDirectory() as scratch:
        covered = entered(binary, [corpus], scratch)
        start = len(covered)
        added = []
        for seed in sorted(os.listdir(corpus)):
            if seed in known or "-L" in seed:
                continue
            data = open(os.path.join(corpus, seed), "rb").read()
            for suffix, variant in variants(target, data):
                path = os.path.join(scratch, "input")
                with open(path, "wb") as f:
                    f.write(variant)
                new = entered(binary, [path], scratch) - covered
                if new:
                    covered |= new
                    name = "%s-%s" % (seed, suffix)
                    added.append((name, len(new)))
                    if not dry:
                        with open(os.path.join(corpus, name), "wb") as f:
                            f.write(variant)
        candidates = sorted(os.listdir(pool[0])) if pool else []
        if len(candidates) > maxPool[0]:
            step = len(candidates) / maxPool[0]
            candidates = [candidates[int(i * step)] for i in range(maxPool[0])]
        for name in candidates:
            path = os.path.join(pool[0], name)
            new = entered(binary, [path], scratch) - covered
            if new:
                covered |= new
                added.append(("pool-" + name, len(new)))
                if not dry:
                    with open(os.path.join(corpus, "pool-" + name), "wb") as f:
                        f.write(open(path, "rb").read())
        print("%s: %d functions entered by the corpus, %d with %d new inputs" %
              (target, start, len(covered), len(added)))
        for name, n in added:
            print("  %s  (+%d)" % (name, n))


if __name__ == "__main__":
    main()
