#!/usr/bin/python3
"""Checks the export table of a Windows DLL: exactly the exports of a list.

  export_check.py --objdump OBJDUMP (--cxxfilt CXXFILT | --undname UNDNAME)
                  --expect FILE DLL

FILE holds one export a line, demangled: by c++filt for a DLL in the GNU C++
ABI ("LuCompatibilityIntCmdEngine::IsDirty(VEXComponentId&)", "vtable for
LuCompatibilityIntCmdEngine"), by llvm-undname for one in the Microsoft ABI
("public: unsigned char __cdecl LuCompatibilityIntCmdEngine::IsDirty(class
VEXComponentId &)"); a name that is not mangled stands as it is. Blank lines
and lines starting with # are left out. Exit status 0 when the DLL's
export table, demangled, is exactly that set; 1 otherwise, with every export
missing and every export not on the list.
"""
import argparse
import re
import subprocess
import sys


def demangle_itanium(cxxfilt, names):
    return subprocess.run([cxxfilt], input="\n".join(names) + "\n", capture_output=True, text=True,
                          check=True).stdout.splitlines()


def demangle_microsoft(undname, names):
    """llvm-undname answers each name with the name and its demangled form,
    then a blank line; only the mangled names ("?...") are given to it."""
    mangled = [name for name in names if name.startswith("?")]
    out = subprocess.run([undname], input="\n".join(mangled) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    lines = [line for line in out if line.strip()]
    demangled = dict(zip(lines[0::2], lines[1::2]))
    return [demangled.get(name, name) for name in names]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    demangler = parser.add_mutually_exclusive_group(required=True)
    demangler.add_argument("--cxxfilt")
    demangler.add_argument("--undname")
    parser.add_argument("--expect", required=True)
    parser.add_argument("dll")
    args = parser.parse_args()
    dump = subprocess.run([args.objdump, "-p", args.dll], capture_output=True, text=True, check=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) != 2:
        print(f"{args.dll}: no export table")
        return 1
    names = []
    for line in table[1].splitlines()[1:]:
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)$", line)
        if not m:
            break
        names.append(m.group(1))
    exported = set(demangle_itanium(args.cxxfilt, names) if args.cxxfilt else demangle_microsoft(args.undname, names))
    with open(args.expect, encoding="utf-8") as f:
        expected = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    missing = sorted(expected - exported)
    extra = sorted(exported - expected)
    for name in missing:
        print(f"{args.dll}: not exported: {name}")
    for name in extra:
        print(f"{args.dll}: exported but not expected: {name}")
    print(f"{len(names)} exports, {len(missing)} missing, {len(extra)} not expected")
    return 1 if missing or extra else 0


if __name__ == "__main__":
    sys.exit(main())
