#!/usr/bin/python3
"""Checks that a plug-in library built here has no static object and no
load-time code of its own: nothing that runs when the library is loaded or
unloaded or a thread ends, other than the host loader's call of its load
entry.

  library_check.py [--readelf R] [--objdump O] [--nm N] [--allow-import DLL[!FUNCTION]]... LIBRARY

LIBRARY is a shared object (ELF) or a Windows DLL (PE). The check reads the
built file with the binary utilities (readelf for a shared object, the
target's objdump and nm for a DLL) and fails on:
  - an entry of the library's own in the list of functions run at load or
    unload (.init_array/.fini_array/.preinit_array/.ctors/.dtors; for a DLL,
    the .ctors/.dtors lists and the TLS callbacks), the toolchain's own
    start-up entries apart;
  - a static constructor or destructor function the compiler made;
  - a guard of a function-local static with dynamic initialisation;
  - a thread-local object (TLS section, TLS symbol, thread-local wrapper or
    emulated TLS variable);
  - a use of the run-time functions that register destructors of static or
    thread-local objects (atexit, __cxa_atexit, __cxa_thread_atexit...);
    for a DLL, read from its import table as well, which stripping leaves
    in place: atexit, _onexit and their kin imported from any DLL;
  - with --allow-import (a DLL), an import that none of them allows:
    "DLL" allows every function of that DLL, "DLL!FUNCTION" that function
    alone (DLL names compared without regard to case).
Exit status 0 when none is found, 1 otherwise (every finding printed).
"""
import argparse
import re
import subprocess
import sys

# Functions the compiler makes to construct or destroy static objects.
STATIC_INIT = re.compile(r"^(_GLOBAL__sub_[ID]_|_GLOBAL__[ID]_|__cxx_global_var_init|__cxx_global_array_dtor|"
                         r"_GLOBAL__I_a)")
# Guard variables of function-local statics; thread-local init and wrapper
# functions; emulated TLS variables and their templates.
GUARD = re.compile(r"^_ZGV")
TLS_FUNCTION = re.compile(r"^_ZT[HW]")
EMUTLS = re.compile(r"^__emutls_[vt]\.")
# Run-time functions that register destructors to run at exit or thread end,
# and the guard of function-local statics.
REGISTERS = {
    "atexit": "registers a destructor of a static object",
    "__cxa_atexit": "registers a destructor of a static object",
    "__cxa_thread_atexit": "registers a destructor of a thread-local object",
    "__cxa_thread_atexit_impl": "registers a destructor of a thread-local object",
    "__mingw_cxa_thread_atexit": "registers a destructor of a thread-local object",
    "__emutls_get_address": "reaches a thread-local object (emulated TLS)",
    "__tls_get_addr": "reaches a thread-local object",
    "__cxa_guard_acquire": "initialises a function-local static on first use",
}
# A DLL's start-up code (the toolchain's) keeps its own list of exit
# functions in the DLL, which it registers with the C run-time: in a DLL
# only what the compiler emits for the library's code is looked for.
PE_REGISTERS = {"__cxa_atexit", "__cxa_thread_atexit", "__mingw_cxa_thread_atexit", "__emutls_get_address",
                "__cxa_guard_acquire"}

# What a DLL may not import from any other: the run-time functions that
# register what runs at exit (a static object's destructor) or at a thread's
# end, or that reach thread-local objects. A plug-in has none of the
# toolchain's start-up code, so an import of one is the library's own.
PE_IMPORT_REGISTERS = dict(REGISTERS)
PE_IMPORT_REGISTERS.update({
    "_onexit": "registers a destructor of a static object",
    "__dllonexit": "registers a destructor of a static object",
    "_crt_atexit": "registers a destructor of a static object",
    "_register_onexit_function": "registers a destructor of a static object",
})

# Entries of the toolchain's own start-up files in the load and unload lists.
ELF_TOOLCHAIN_ENTRIES = {"frame_dummy", "__do_global_dtors_aux", "register_tm_clones", "deregister_tm_clones"}
# The toolchain's own entry in a DLL's list (libgcc's frame registration).
PE_TOOLCHAIN_ENTRIES = {"register_frame_ctor", "deregister_frame_dtor"}
# What a sanitizer's instrumentation adds to every module it builds.
SANITIZER_ENTRY = re.compile(r"^(asan|hwasan|msan|tsan|sancov)\.module_(ctor|dtor)$")


def run(*command, allow_failure=None):
    """What `command` prints; a failure ends the check, unless its message
    has `allow_failure`."""
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0 and not (allow_failure and allow_failure in result.stderr):
        sys.exit(f"library_check: {' '.join(command)} failed:\n{result.stderr}")
    return result.stdout


def check_symbols(defined, undefined, findings, registers=None):
    for name in sorted(defined):
        if STATIC_INIT.match(name):
            findings.append(f"static constructor or destructor: {name}")
        elif GUARD.match(name):
            findings.append(f"function-local static with dynamic initialisation: {name}")
        elif TLS_FUNCTION.match(name):
            findings.append(f"thread-local object (its wrapper): {name}")
        elif EMUTLS.match(name):
            findings.append(f"thread-local object (emulated TLS): {name}")
    for name in sorted(undefined):
        bare = name.split("@")[0]
        if bare in REGISTERS and (registers is None or bare in registers):
            findings.append(f"{REGISTERS[bare]}: uses {name}")


def check_elf(path, tools, findings):
    sections = {}
    for line in run(tools.readelf, "-SW", path).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            sections[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))
    for name in (".tbss", ".tdata"):
        if name in sections and sections[name][1] > 0:
            findings.append(f"thread-local objects: section {name} ({sections[name][1]} bytes)")

    functions = {}
    defined, undefined = set(), set()
    for line in run(tools.readelf, "-sW", path).splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].endswith(":") or fields[0] == "Num:":
            continue
        value, kind, ndx, name = int(fields[1], 16), fields[3], fields[6], fields[7]
        if ndx == "UND":
            undefined.add(name)
            continue
        defined.add(name.split("@")[0])
        if kind == "TLS":
            findings.append(f"thread-local object: {name}")
        if kind == "FUNC":
            functions.setdefault(value, name)
    check_symbols(defined, undefined, findings)

    # What the load and unload lists hold: each slot is filled by a relative
    # relocation whose addend is the function's address.
    slots = {}
    for line in run(tools.readelf, "-rW", path).splitlines():
        m = re.match(r"([0-9a-f]+)\s+[0-9a-f]+\s+R_X86_64_RELATIVE\s+([0-9a-f]+)", line)
        if m:
            slots[int(m.group(1), 16)] = int(m.group(2), 16)
    for name in (".preinit_array", ".init_array", ".fini_array", ".ctors", ".dtors"):
        if name not in sections:
            continue
        start, size = sections[name]
        for offset in range(start, start + size, 8):
            target = slots.get(offset)
            function = functions.get(target, f"0x{target:x}" if target is not None else "an unrelocated slot")
            if function not in ELF_TOOLCHAIN_ENTRIES and not SANITIZER_ENTRY.match(function):
                findings.append(f"runs at load or unload: {function} ({name})")


def check_pe(path, tools, findings, allowed_imports=None):
    defined, undefined = set(), set()
    # A stripped DLL has no symbol table (nm says so); its imports remain.
    symbol_table = run(tools.nm, path, allow_failure="no symbols")
    for line in symbol_table.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            undefined.add(fields[1])
        elif len(fields) == 3:
            defined.add(fields[2])
    dump = run(tools.objdump, "-p", path)
    imports = pe_imports(dump)
    check_symbols(defined, undefined | {name for _, name in imports}, findings, PE_REGISTERS)
    for dll, name in imports:
        if name in PE_IMPORT_REGISTERS and name not in PE_REGISTERS:
            findings.append(f"{PE_IMPORT_REGISTERS[name]}: imports {name} from {dll}")
    if allowed_imports is not None:
        whole, functions = set(), set()
        for allowed in allowed_imports:
            dll, _, function = allowed.partition("!")
            if function:
                functions.add((dll.lower(), function))
            else:
                whole.add(dll.lower())
        refused = set()
        for dll, name in imports:
            if dll.lower() in whole or (dll.lower(), name) in functions:
                continue
            if not any(d == dll.lower() for d, _ in functions):
                refused.add(f"imports from {dll}, which is not among the DLLs it may load")
            else:
                refused.add(f"imports {name} from {dll}, which is not among the functions it may import from it")
        findings.extend(sorted(refused))
    pe_lists(path, tools, dump, symbol_table, findings)


def pe_imports(dump):
    """(DLL, function) of every import in objdump -p's import tables: the
    entries below each "DLL Name:" and its column header, up to the blank
    line that ends them. An entry without a name (an import by ordinal)
    is given as objdump writes it, so that no list allows it by accident."""
    imports = []
    dll, entries = None, False
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)$", line)
        if m:
            dll, entries = m.group(1), False
        elif dll is not None and not entries and line.strip().startswith("vma:"):
            entries = True
        elif entries and not line.strip():
            dll, entries = None, False
        elif entries:
            m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)(\s.*)?$", line)
            imports.append((dll, m.group(1) if m else line.strip()))
    return imports


def pe_lists(path, tools, dump, symbol_table, findings):
    """The DLL's lists of functions run at load and unload (the toolchain's
    __CTOR_LIST__ and __DTOR_LIST__, each -1, the entries, 0) and its TLS
    directory, whose callbacks run at load and at every thread's start and
    end, and with which the system refuses to turn thread notifications off."""
    m = re.search(r"Entry 9 ([0-9a-f]+) ([0-9a-f]+) Thread Storage Directory", dump)
    if m and int(m.group(2), 16) != 0:
        findings.append("a TLS directory (thread-local data or callbacks run at load and at every thread's start "
                        "and end)")
    symbols = {}
    for line in symbol_table.splitlines():
        fields = line.split()
        # A function's own name rather than its section's.
        if len(fields) == 3 and (not fields[2].startswith(".") or int(fields[0], 16) not in symbols):
            address = int(fields[0], 16)
            if address not in symbols or symbols[address].startswith("."):
                symbols[address] = fields[2]
    by_name = {name: address for address, name in symbols.items()}
    for start, label in (("__CTOR_LIST__", ".ctors"), ("__DTOR_LIST__", ".dtors")):
        if start not in by_name:
            continue
        words = read_words(path, tools, by_name[start], 64)
        for word in words[1:]:
            if word == 0:
                break
            function = symbols.get(word, f"0x{word:x}")
            if function in PE_TOOLCHAIN_ENTRIES:
                continue
            findings.append(f"runs at load or unload: {function} ({label})")


def read_words(path, tools, address, count):
    """`count` 8-byte little-endian words of the image from `address` on."""
    out = run(tools.objdump, "-s", f"--start-address=0x{address:x}", f"--stop-address=0x{address + 8 * count:x}", path)
    data = bytearray()
    for line in out.splitlines():
        m = re.match(r"\s*[0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m and not line.startswith("Contents"):
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    return [int.from_bytes(data[i:i + 8], "little") for i in range(0, len(data) - 7, 8)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--allow-import", action="append", dest="allow_imports", metavar="DLL[!FUNCTION]")
    parser.add_argument("library")
    args = parser.parse_args()
    with open(args.library, "rb") as f:
        magic = f.read(4)
    findings = []
    if magic == b"\x7fELF":
        check_elf(args.library, args, findings)
    elif magic[:2] == b"MZ":
        check_pe(args.library, args, findings, args.allow_imports)
    else:
        sys.exit(f"library_check: {args.library} is neither an ELF shared object nor a DLL")
    for finding in findings:
        print(f"{args.library}: {finding}")
    print(f"{len(findings)} problems found (static objects, load-time code, imports)")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
