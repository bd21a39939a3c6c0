#!/usr/bin/python3
"""Checks that a plug-in library's sources use only the host contract's names
that the contract's name list allows.

The names are read from the compiler (libclang): every declaration or macro of
the contract's headers that the library's own files refer to, by any cursor,
implicit calls and conversions included. A name is the declaration's
qualified name ("VEXRawCollPV::Size", "IID_VEXIPLMComponent", "SUCCEEDED").

  contract_names.py --list NAMES --contract DIR --own DIR [--own DIR ...]
                    [--print] -- SOURCE... [-- COMPILER ARGUMENT...]

Exit status 0 when every name is on the list, 1 otherwise (each name outside
the list is printed with where it is used), 2 when a source does not parse.
"""
import argparse
import os
import sys

import clang.cindex as ci

for library in ("libclang-14.so.1", "libclang.so.1"):
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/llvm-14/lib"):
        if os.path.exists(os.path.join(folder, library)):
            ci.Config.set_library_file(os.path.join(folder, library))
            break
    else:
        continue
    break


def read_list(path):
    """The allowed names: the first field of every line that is not blank or
    a comment."""
    names = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            fields = [field.strip() for field in text.split("|")]
            if len(fields) < 2 or not fields[0] or not fields[1]:
                sys.exit(f"{path}:{number}: expected 'name | where it comes from'")
            names[fields[0]] = fields[1]
    return names


def inside(path, folders):
    path = os.path.realpath(path)
    return any(path == f or path.startswith(f + os.sep) for f in folders)


def qualified_name(cursor):
    """The name of a declaration with its enclosing classes and namespaces."""
    if cursor.kind == ci.CursorKind.MACRO_DEFINITION:
        return cursor.spelling
    parts = []
    c = cursor
    while c is not None and c.kind != ci.CursorKind.TRANSLATION_UNIT:
        # An enumerator of an unscoped enumeration is named without it.
        unscoped = c.kind == ci.CursorKind.ENUM_DECL and not c.is_scoped_enum() and c != cursor
        if c.spelling and not unscoped:
            parts.append(c.spelling)
        c = c.semantic_parent
    return "::".join(reversed(parts))


# Uses of a name that the compiler resolves only once a template is
# instantiated (a member of a list given as a template argument).
DEPENDENT = (ci.CursorKind.MEMBER_REF_EXPR, ci.CursorKind.DECL_REF_EXPR, ci.CursorKind.OVERLOADED_DECL_REF,
             ci.CursorKind.CALL_EXPR)


def member_spelling(cursor):
    """The member a dependent member access names: the last identifier of
    its tokens ("Append" of "next_level->Append")."""
    if cursor.kind != ci.CursorKind.MEMBER_REF_EXPR:
        return ""
    identifiers = [t.spelling for t in cursor.get_tokens() if t.kind == ci.TokenKind.IDENTIFIER]
    return identifiers[-1] if identifiers else ""


def names_used(tu, own, contract):
    """(name, file, line) of every contract declaration the own files refer
    to, and (spelling, file, line) of every name they use in a template that
    is resolved only when it is instantiated."""
    used = []
    dependent = []

    def visit(cursor):
        for child in cursor.get_children():
            location = child.location
            if location.file is None or not inside(location.file.name, own):
                continue
            target = child.referenced
            if target is not None:
                if target.location.file is not None and inside(target.location.file.name, contract):
                    used.append((qualified_name(target), location.file.name, location.line))
            elif child.kind in DEPENDENT:
                spelling = child.spelling or member_spelling(child)
                if spelling:
                    dependent.append((spelling, location.file.name, location.line))
            visit(child)

    visit(tu.cursor)
    return used, dependent


def contract_spellings(tu, contract):
    """The unqualified names the contract's headers declare."""
    spellings = set()

    def visit(cursor):
        for child in cursor.get_children():
            if child.location.file is None or not inside(child.location.file.name, contract):
                continue
            if child.kind.is_declaration() or child.kind == ci.CursorKind.MACRO_DEFINITION:
                if child.spelling:
                    spellings.add(child.spelling)
            visit(child)

    visit(tu.cursor)
    return spellings


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        sys.exit("usage: contract_names.py OPTIONS -- SOURCE... [-- ARGUMENT...]")
    split = argv.index("--")
    options, rest = argv[:split], argv[split + 1:]
    if "--" in rest:
        split = rest.index("--")
        sources, arguments = rest[:split], rest[split + 1:]
    else:
        sources, arguments = rest, []
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", required=True)
    parser.add_argument("--contract", required=True)
    parser.add_argument("--own", action="append", required=True)
    parser.add_argument("--print", action="store_true", help="print every name used and where it comes from")
    args = parser.parse_args(options)
    allowed = read_list(args.list)
    contract = [os.path.realpath(args.contract)]
    own = [os.path.realpath(d) for d in args.own]

    index = ci.Index.create()
    used = {}
    dependent = {}
    declared = set()
    for source in sources:
        if not source.endswith((".cpp", ".cc", ".cxx")):
            continue
        tu = index.parse(source, args=["-x", "c++", "-std=c++20", *arguments],
                         options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
        errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            for d in errors:
                print(f"{d.location.file}:{d.location.line}: {d.spelling}", file=sys.stderr)
            return 2
        names, unresolved = names_used(tu, own, contract)
        for name, path, line in names:
            used.setdefault(name, (path, line))
        for spelling, path, line in unresolved:
            dependent.setdefault(spelling, (path, line))
        declared |= contract_spellings(tu, contract)
    if not used:
        print("no contract name used at all: the sources or the folders are wrong", file=sys.stderr)
        return 2

    outside = sorted(name for name in used if name not in allowed)
    # A name used in a template and resolved only at its instantiation is
    # one of the contract's when the contract declares that name; it must
    # then be the last part of a name on the list.
    allowed_last = {name.split("::")[-1] for name in allowed}
    unsure = sorted(s for s in dependent if s in declared and s not in allowed_last)
    if args.print:
        for name in sorted(used):
            print(f"{name} | {allowed.get(name, 'NOT ON THE LIST')}")
        for spelling in sorted(dependent):
            print(f"{spelling} | used in a template{' (a contract name)' if spelling in declared else ''}")
    for name in outside:
        path, line = used[name]
        print(f"{os.path.relpath(path)}:{line}: '{name}' is not on the contract's name list ({args.list})")
    for spelling in unsure:
        path, line = dependent[spelling]
        print(f"{os.path.relpath(path)}:{line}: '{spelling}', used in a template, is a contract name that no name on "
              f"the contract's name list ({args.list}) ends with")
    print(f"{len(used)} contract names used, {len(outside) + len(unsure)} not on the list")
    return 1 if outside or unsure else 0


if __name__ == "__main__":
    sys.exit(main())
