#!/usr/bin/python3
"""Checks that a plug-in library's sources use only the host contract's names
that the contract's name list allows, and of the standard library only the
header-only names of a short list.

The names are read from the compiler (libclang): every declaration or macro
outside the library's own folders that the library's own files refer to, by
any cursor, implicit calls and conversions included, in the bodies of the
templates the files instantiate too (a name that a template reaches through
its argument, seen in the instantiation), and in what macros expand to. A
name is the declaration's qualified name ("VEXRawCollPV::Size",
"IID_VEXIPLMComponent", "SUCCEEDED", "std::swap"), inline namespaces left
out. Each source is read in every configuration asked for: as the build
compiles it here, and as a Windows compiler does (the mingw-w64 and the
Microsoft target, _WIN32 defined and the system's headers those of
mingw-w64), so that code only a Windows build compiles is read as well.

A name declared in the contract's headers must be on the contract's list; a
name declared anywhere else (the standard library, the system's headers)
must be on the contract's list (the system's names the contract gives, such
as HRESULT on Windows) or on the list of standard-library names a plug-in
may use, where a class or namespace on that list allows its members.

  contract_names.py --list NAMES --std STD_NAMES... --contract DIR --own DIR...
                    [--configuration NAME]... [--mingw-cxx COMPILER] [--print]
                    -- SOURCE... [-- COMPILER ARGUMENT...]

NAME is "native" (the arguments as given), "windows-mingw" or
"windows-msvc"; the default is "native". Exit status 0 when every name is
allowed, 1 otherwise (each name outside the lists printed with where it is
used and in which configuration), 2 when a source does not parse.
"""
import argparse
import ctypes
import functools
import glob
import os
import subprocess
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

# The clang resource folder of the libclang in use: its own headers
# (stddef.h, the intrinsics), which a parse for another target needs.
RESOURCE_INCLUDE = sorted(glob.glob("/usr/lib/llvm-14/lib/clang/*/include"))


def read_list(path, fields_wanted=2):
    """The names of a list: the first field of every line that is not blank
    or a comment ("name | where it comes from")."""
    names = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            # A name may hold "|" itself (std::operator|): the fields are
            # parted by a blank on each side.
            fields = [field.strip() for field in text.split(" | ")]
            if len(fields) < fields_wanted or not all(fields[:fields_wanted]):
                sys.exit(f"{path}:{number}: expected 'name | where it comes from'")
            names[fields[0]] = fields[1]
    return names


@functools.lru_cache(maxsize=None)
def real_path(path):
    return os.path.realpath(path)


def inside(path, folders):
    path = real_path(path)
    return any(path == f or path.startswith(f + os.sep) for f in folders)


@functools.lru_cache(maxsize=None)
def libclang_function(name, argument, result):
    """A function of libclang that these bindings do not give, made once."""
    function = getattr(ci.conf.lib, name)
    function.argtypes = [argument]
    function.restype = result
    return function


def is_inline_namespace(cursor):
    return cursor.kind == ci.CursorKind.NAMESPACE and bool(
        libclang_function("clang_Cursor_isInlineNamespace", ci.Cursor, ctypes.c_uint)(cursor))


def in_system_header(location):
    return bool(libclang_function("clang_Location_isInSystemHeader", ci.SourceLocation, ctypes.c_int)(location))


def qualified_name(cursor):
    """The name of a declaration with its enclosing classes and namespaces,
    inline namespaces (std::__cxx11) left out."""
    if cursor.kind == ci.CursorKind.MACRO_DEFINITION:
        return cursor.spelling
    parts = []
    c = cursor
    while c is not None and c.kind != ci.CursorKind.TRANSLATION_UNIT:
        # An enumerator of an unscoped enumeration is named without it.
        unscoped = c.kind == ci.CursorKind.ENUM_DECL and not c.is_scoped_enum() and c != cursor
        if c.spelling and not unscoped and not is_inline_namespace(c):
            parts.append(c.spelling)
        c = c.semantic_parent
    return "::".join(reversed(parts))


def kind_of(cursor):
    """The cursor's kind, or None for a kind these bindings do not know."""
    try:
        return cursor.kind
    except ValueError:
        return None


# Uses of a name that the compiler resolves only once a template is
# instantiated (a member of a list given as a template argument).
DEPENDENT = (ci.CursorKind.MEMBER_REF_EXPR, ci.CursorKind.DECL_REF_EXPR, ci.CursorKind.OVERLOADED_DECL_REF,
             ci.CursorKind.CALL_EXPR)
# Declarations whose body an instantiation gives: a function template's
# specialisation, a member function of a class template's.
FUNCTIONS = (ci.CursorKind.FUNCTION_DECL, ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
             ci.CursorKind.DESTRUCTOR, ci.CursorKind.CONVERSION_FUNCTION)


def member_spelling(cursor):
    """The member a dependent member access names: the last identifier of
    its tokens ("Append" of "next_level->Append")."""
    if cursor.kind != ci.CursorKind.MEMBER_REF_EXPR:
        return ""
    identifiers = [t.spelling for t in cursor.get_tokens() if t.kind == ci.TokenKind.IDENTIFIER]
    return identifiers[-1] if identifiers else ""


class Uses:
    """What the own files of one translation unit refer to outside them."""

    def __init__(self, own):
        self.own = own
        self.used = []  # (target cursor, file, line)
        self.dependent = []  # (spelling, file, line)
        self.declared = set()  # the names the own files declare
        self._visited = set()

    def walk(self, cursor):
        for child in cursor.get_children():
            location = child.location
            # The system's headers (most of what a unit includes) are passed
            # over before their file is even named.
            if in_system_header(location) or location.file is None or not inside(location.file.name, self.own):
                continue
            kind = kind_of(child)
            if kind is None:
                continue
            if kind in FUNCTIONS and child.is_definition():
                self._visited.add(child.hash)
            if kind.is_declaration() and child.spelling:
                self.declared.add(child.spelling)
            target = child.referenced
            if target is not None and target.location.file is not None and kind_of(target) != ci.CursorKind.NAMESPACE:
                if not inside(target.location.file.name, self.own):
                    self.used.append((target, location.file.name, location.line))
                else:
                    self.instantiation(target)
            elif target is None and kind in DEPENDENT:
                spelling = child.spelling or member_spelling(child)
                if spelling:
                    self.dependent.append((spelling, location.file.name, location.line))
            self.walk(child)

    def instantiation(self, target):
        """Walks the body of an own template's instantiation (or of any own
        function not walked yet): there the names its arguments bring in are
        resolved."""
        if kind_of(target) not in FUNCTIONS:
            return
        definition = target.get_definition()
        if definition is None or definition.hash in self._visited:
            return
        self._visited.add(definition.hash)
        self.walk(definition)


def contract_spellings(tu, contract):
    """The unqualified names the contract's headers declare."""
    spellings = set()

    def visit(cursor):
        for child in cursor.get_children():
            if child.location.file is None or not inside(child.location.file.name, contract):
                continue
            kind = kind_of(child)
            if kind is not None and (kind.is_declaration() or kind == ci.CursorKind.MACRO_DEFINITION):
                if child.spelling:
                    spellings.add(child.spelling)
            visit(child)

    visit(tu.cursor)
    return spellings


def windows_arguments(compiler):
    """The include folders of the Windows compiler: its C++ library's and
    the system's, clang's own headers in place of GCC's (those of GCC's
    built-in functions)."""
    try:
        run = subprocess.run([compiler, "-xc++", "-E", "-v", os.devnull], capture_output=True, text=True)
    except OSError as error:
        sys.exit(f"contract_names: {compiler}: {error}")
    lines = run.stderr.splitlines()
    start = "#include <...> search starts here:"
    folders = []
    if start in lines:
        for line in lines[lines.index(start) + 1:]:
            if line.startswith("End of search list."):
                break
            folders.append(os.path.normpath(line.strip()))
    cxx = [f for f in folders if "/include/c++" in f]
    system = [f for f in folders if f.endswith("-mingw32/include")]
    if not cxx or not system or not RESOURCE_INCLUDE:
        sys.exit(f"contract_names: the include folders of {compiler} or clang's own headers were not found")
    arguments = ["-nostdinc"]
    for folder in cxx + [RESOURCE_INCLUDE[-1]] + system:
        arguments += ["-isystem", folder]
    return arguments


def configurations(names, compiler):
    result = {}
    for name in names:
        if name == "native":
            result[name] = []
        elif name == "windows-mingw":
            result[name] = ["--target=x86_64-w64-mingw32", "-std=c++20", *windows_arguments(compiler)]
        elif name == "windows-msvc":
            # The Microsoft target with the mingw-w64 headers, as
            # cmake/clang-msvc.cmake compiles for it: a GNU compiler to those
            # headers, and libstdc++'s configuration of 128-bit integers.
            # Those headers spell their data imports only where __declspec is
            # a macro, which it is made here (of itself).
            result[name] = ["--target=x86_64-pc-windows-msvc", "-fgnuc-version=12", "-D__GLIBCXX_TYPE_INT_N_0=__int128",
                            "-D__GLIBCXX_BITSIZE_INT_N_0=128", "-D__declspec(a)=__declspec(a)",
                            *windows_arguments(compiler)]
        else:
            sys.exit(f"contract_names: unknown configuration '{name}' (native, windows-mingw, windows-msvc)")
    return result


def allowed_by(name, lists):
    """The list that allows `name`: the name itself, or (the standard
    library's list) a class or namespace that encloses it."""
    contract, std = lists
    if name in contract:
        return "contract"
    parts = name.split("::")
    for end in range(len(parts), 0, -1):
        if "::".join(parts[:end]) in std:
            return "std"
    return None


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
    parser.add_argument("--std", action="append", required=True,
                        help="a list of the standard-library names a plug-in may use (may be given again)")
    parser.add_argument("--contract", required=True)
    parser.add_argument("--own", action="append", required=True)
    parser.add_argument("--configuration", action="append", help="native, windows-mingw or windows-msvc")
    parser.add_argument("--mingw-cxx", default="x86_64-w64-mingw32-g++-posix",
                        help="the mingw-w64 compiler whose headers a Windows configuration reads")
    parser.add_argument("--print", action="store_true", help="print every name used and where it comes from")
    args = parser.parse_args(options)
    allowed = read_list(args.list)
    std = {}
    for path in args.std:
        std.update(read_list(path))
    contract = [os.path.realpath(args.contract)]
    own = [os.path.realpath(d) for d in args.own]
    wanted = configurations(args.configuration or ["native"], args.mingw_cxx)

    allowed_last = {name.split("::")[-1] for name in allowed}
    index = ci.Index.create()
    used = {}  # name -> (declared in the contract, path, line, configuration)
    dependent = {}
    declared = set()
    own_declared = set()
    for configuration, extra in wanted.items():
        for source in sources:
            if not source.endswith((".cpp", ".cc", ".cxx")):
                continue
            tu = index.parse(source, args=["-x", "c++", "-std=c++20", *arguments, *extra],
                             options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
            errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
            if errors:
                for d in errors:
                    print(f"{d.location.file}:{d.location.line}: {d.spelling} ({configuration})", file=sys.stderr)
                return 2
            uses = Uses(own)
            uses.walk(tu.cursor)
            for target, path, line in uses.used:
                name = qualified_name(target)
                in_contract = inside(target.location.file.name, contract)
                used.setdefault(name, (in_contract, target.location.file.name, path, line, configuration))
            for spelling, path, line in uses.dependent:
                dependent.setdefault(spelling, (path, line, configuration))
            own_declared |= uses.declared
            # The contract's own names matter only for a name used in a
            # template that no allowed name ends with.
            if any(spelling not in allowed_last for spelling, _, _ in uses.dependent):
                declared |= contract_spellings(tu, contract)
    if not any(entry[0] for entry in used.values()):
        print("no contract name used at all: the sources or the folders are wrong", file=sys.stderr)
        return 2

    problems = []
    for name in sorted(used):
        in_contract, declaration, path, line, configuration = used[name]
        where = f"{os.path.relpath(path)}:{line}: '{name}'"
        by = allowed_by(name, (allowed, {} if in_contract else std))
        if by:
            continue
        if in_contract:
            problems.append(f"{where} is not on the contract's name list ({args.list})")
        else:
            problems.append(f"{where} ({configuration}; declared in {declaration}) is neither on the contract's "
                            f"name list nor among the standard library's names a plug-in may use ({', '.join(args.std)})")
    # A name used in a template and resolved only at its instantiation is
    # one of the contract's when the contract declares that name and the
    # library's own files do not; it must then be the last part of a name on
    # the list.
    for spelling in sorted(s for s in dependent if s in declared and s not in allowed_last and s not in own_declared):
        path, line, configuration = dependent[spelling]
        problems.append(f"{os.path.relpath(path)}:{line}: '{spelling}', used in a template, is a contract name that "
                        f"no name on the contract's name list ({args.list}) ends with")
    if args.print:
        for name in sorted(used):
            in_contract, declaration, path, line, configuration = used[name]
            by = allowed_by(name, (allowed, {} if in_contract else std))
            print(f"{name} | {by or 'NOT ALLOWED'} | {os.path.relpath(declaration)} ({configuration})")
        for spelling in sorted(dependent):
            print(f"{spelling} | used in a template{' (a contract name)' if spelling in declared else ''}")
    for problem in problems:
        print(problem)
    print(f"{len(used)} names used ({', '.join(wanted)}), {len(problems)} not allowed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
