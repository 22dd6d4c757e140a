#!/usr/bin/env python3
"""The ABI of libzelch.so as text, and its check against the record.

  abi.py BUILD_DIR            compare the build with abi/libzelch.abi
  abi.py BUILD_DIR --update   write the record from the build

The description holds the version, the SONAME and symbol version, every
export with its prototype from include/zelch.h, the layout of every public
struct (size, alignment, each field's offset and size, measured by a C
program compiled against the header) and the value of every status code and
option bit. The check fails when the build differs from the record while
the version is the same, when something was removed or changed without a
new major version, or when something was added without a new minor one.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(ROOT, "include", "zelch.h")
RECORD = os.path.join(ROOT, "abi", "libzelch.abi")


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def describe(build):
    header = open(HEADER).read()
    lib = os.path.join(build, "libzelch.so")
    if not os.path.exists(lib):
        sys.exit(f"abi: {lib} not found (a shared build is needed)")
    body = re.sub(r"/\*.*?\*/", "", header, flags=re.S)

    protos = {}
    for decl in re.findall(r"ZELCH_API\s+([^;]*?\))\s*;", body, flags=re.S):
        decl = " ".join(decl.split())
        name = re.search(r"(\w+)\s*\(", decl).group(1)
        protos[name] = decl

    nm = run(["nm", "-D", "--defined-only", lib])
    exports = {}
    for line in nm.splitlines():
        # Skip the version node itself (an absolute symbol).
        m = re.match(r"^[0-9a-fA-F]+\s+([A-Za-z])\s+([^@\s]+)(@+(\S+))?", line)
        if m and m.group(1) != "A":
            exports[m.group(2)] = m.group(4) or ""
    dyn = run(["readelf", "-d", lib])
    soname = re.search(r"SONAME.*\[(.+)\]", dyn).group(1)

    missing = sorted(set(exports) ^ set(protos))
    if missing:
        sys.exit("abi: exports and header declarations differ: " + " ".join(missing))

    structs = re.findall(r"typedef struct (\w+) \{(.*?)\} \1;", body, flags=re.S)
    codes = re.findall(r"\b(zel(?:Ok|Wrn\w+|Err\w+)) = -?\d+", body)
    macros = re.findall(r"#define (ZELCH_(?:OPT_\w+|VERSION_MAJOR|VERSION_MINOR|VERSION_PATCH))\s", body)
    prog = ["#include <stddef.h>", "#include <stdio.h>", '#include "zelch.h"', "int main(void) {"]
    for name, fields in structs:
        prog.append(f'printf("struct {name} size %zu align %zu\\n", sizeof({name}), _Alignof({name}));')
        for field in fields.split(";"):
            field = " ".join(field.split())
            if not field:
                continue
            m = re.match(r"(.*?)\s*\b(\w+)(\[\d+\])?$", field)
            ftype, fname, arr = m.group(1), m.group(2), m.group(3) or ""
            prog.append(
                f'printf("  field {fname} {ftype}{arr} offset %zu size %zu\\n", '
                f"offsetof({name}, {fname}), sizeof((({name}*)0)->{fname}));"
            )
    for c in codes:
        prog.append(f'printf("code {c} %d\\n", (int){c});')
    for m in macros:
        prog.append(f'printf("macro {m} %d\\n", (int){m});')
    prog += ["return 0;", "}"]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "layout.c")
        exe = os.path.join(tmp, "layout")
        open(src, "w").write("\n".join(prog) + "\n")
        run([os.environ.get("CC", "cc"), "-std=c11", "-I", os.path.join(ROOT, "include"), src, "-o", exe])
        layout = run([exe]).splitlines()
    version = {}
    lines = []
    for l in layout:
        m = re.match(r"macro ZELCH_VERSION_(\w+) (\d+)", l)
        if m:
            version[m.group(1)] = int(m.group(2))
        else:
            lines.append(l)
    ver = (version["MAJOR"], version["MINOR"], version["PATCH"])
    out = [f"version {ver[0]}.{ver[1]}.{ver[2]}", f"soname {soname}"]
    for name in sorted(exports):
        out.append(f"export {name}@{exports[name]}: {protos[name]}")
    out += lines
    return ver, out


def entries(lines):
    """Keyed entries: an export, a code, a macro, or a struct with its fields."""
    keyed, key = {}, None
    for l in lines:
        if l.startswith("  field "):
            keyed[key] += "\n" + l
            continue
        m = re.match(r"(export|code|macro) (\w+)", l) or re.match(r"(struct) (\w+)", l)
        if m:
            key = m.group(1) + " " + m.group(2)
            keyed[key] = l
        elif l.startswith("soname "):
            keyed["soname"] = l
    return keyed


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    ver, lines = describe(build)
    text = "# The ABI of libzelch.so, written by scripts/check-abi.sh --update.\n" + "\n".join(lines) + "\n"
    if "--update" in sys.argv[2:]:
        open(RECORD, "w").write(text)
        print(f"abi: record written for {ver[0]}.{ver[1]}.{ver[2]} ({len(lines)} lines)")
        return
    if not os.path.exists(RECORD):
        sys.exit("abi: no record; write it with scripts/check-abi.sh BUILD_DIR --update")
    old_lines = [l for l in open(RECORD).read().splitlines() if not l.startswith("#")]
    old_ver = tuple(int(x) for x in old_lines[0].split()[1].split("."))
    old, new = entries(old_lines[1:]), entries(lines[1:])
    removed = sorted(k for k in old if k not in new)
    changed = sorted(k for k in old if k in new and old[k] != new[k])
    added = sorted(k for k in new if k not in old)
    if not (removed or changed or added):
        if old_ver != ver:
            print(f"abi: unchanged since {'.'.join(map(str, old_ver))}; refresh the record's version with --update")
        else:
            print(f"abi: {sum(1 for k in new if k.startswith('export'))} exports and the public types as recorded")
        return
    for k in removed:
        print(f"removed: {old[k]}")
    for k in changed:
        print(f"changed: {old[k]}\n     to: {new[k]}")
    for k in added:
        print(f"added:   {new[k]}")
    v, o = ".".join(map(str, ver)), ".".join(map(str, old_ver))
    if ver == old_ver:
        sys.exit(f"abi: the interface changed but the version is still {v}")
    if (removed or changed) and ver[0] == old_ver[0]:
        sys.exit(f"abi: an incompatible change needs a new major version, not {o} -> {v}")
    if added and ver[:2] == old_ver[:2]:
        sys.exit(f"abi: an addition needs a new minor version, not {o} -> {v}")
    print(f"abi: the changes fit the version {o} -> {v}; write the new record with --update")


main()
