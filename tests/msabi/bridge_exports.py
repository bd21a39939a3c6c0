#!/usr/bin/python3
"""Checks that the host bridge exports every name the given DLLs import from
it, and that each name it forwards leads to a name the forwarder's DLL
exports, so that a member added to the contract and used by a plug-in, or a
datum the stand-in no longer exports, is named here rather than found as a
load failure under Wine.

  bridge_exports.py --readobj LLVM-READOBJ --objdump OBJDUMP --bridge VEXHOST.DLL
                    --forwarded-to STAND-IN.DLL IMPORTER.DLL...

(llvm-readobj reads the tables; the target's GNU objdump names the
forwarders.)

Exit status 0 when every import is exported; 1, with each name missing.
"""
import argparse
import os
import re
import subprocess
import sys


def readobj(tool, option, path):
    return subprocess.run([tool, option, path], capture_output=True, text=True, check=True).stdout


def exports(tool, path):
    """Every name `path` exports."""
    return {m.group(1) for line in readobj(tool, "--coff-exports", path).splitlines()
            if (m := re.match(r"\s*Name: (.*)$", line))}


def forwarders(objdump, path):
    """Where the exports of `path` that are forwarded lead: "DLL.name"."""
    out = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    return [m.group(1) for line in out.splitlines() if (m := re.search(r"Forwarder RVA -- (\S+)", line))]


def imports_from(tool, path, dll):
    """The names `path` imports from the DLL named `dll`."""
    names, current = [], None
    for line in readobj(tool, "--coff-imports", path).splitlines():
        if m := re.match(r"\s*Name: (.*)$", line):
            current = m.group(1)
        elif current is not None and current.lower() == dll.lower() and (m := re.match(r"\s*Symbol: (.*) \(\d+\)$", line)):
            names.append(m.group(1))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--bridge", required=True)
    parser.add_argument("--forwarded-to", required=True)
    parser.add_argument("importers", nargs="+")
    args = parser.parse_args()

    bridge = exports(args.readobj, args.bridge)
    stand_in = exports(args.readobj, args.forwarded_to)
    stand_in_stem = os.path.splitext(os.path.basename(args.forwarded_to))[0]
    missing = []
    for importer in args.importers:
        for name in imports_from(args.readobj, importer, os.path.basename(args.bridge)):
            if name not in bridge:
                missing.append(f"{os.path.basename(importer)} imports {name}, which the bridge does not export")
    forwarded = forwarders(args.objdump, args.bridge)
    for target in forwarded:
        dll, _, name = target.partition(".")
        if dll.lower() != stand_in_stem.lower() or name not in stand_in:
            missing.append(f"the bridge forwards to {target}, which {os.path.basename(args.forwarded_to)} "
                           "does not export")
    if not forwarded:
        missing.append("the bridge forwards nothing: the contract's data would be its own")
    for problem in missing:
        print(f"bridge_exports: {problem}")
    if not missing:
        print(f"bridge_exports: {len(bridge)} exports ({len(forwarded)} forwarded) cover every import of "
              f"{', '.join(map(os.path.basename, args.importers))}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
