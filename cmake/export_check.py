#!/usr/bin/python3
"""Checks the export table of a Windows DLL: exactly the exports of a list.

  export_check.py --objdump OBJDUMP --cxxfilt CXXFILT --expect FILE DLL

FILE holds one export a line, demangled ("LuCompatibilityIntCmdEngine::
IsDirty(VEXComponentId&)", "vtable for LuCompatibilityIntCmdEngine"); blank
lines and lines starting with # are left out. Exit status 0 when the DLL's
export table, demangled, is exactly that set; 1 otherwise, with every export
missing and every export not on the list.
"""
import argparse
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--cxxfilt", required=True)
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
    demangled = subprocess.run([args.cxxfilt], input="\n".join(names) + "\n", capture_output=True, text=True,
                               check=True).stdout.splitlines()
    exported = set(demangled)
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
