"""The guide's examples are the tool's own output: every ```console block of
README.md and docs/*.md is run, each `$ COMMAND` line in bash with the built
lucompat first on PATH, and what the commands print (standard output and
standard error together) is compared with the lines that follow it up to the
next command. In the expected text a line that is only "…" stands for any
number of lines, and "…" inside a line for any text. Every `lucompat` line of
a ```sh block runs too and must not be refused as a usage error (status 2).

The commands run in a scratch folder holding copies of examples/,
tests/tool/suite/ and the files of tests/tool/docs/ (which the guide shows) and
an empty build/, so that what they write changes nothing of the checkout.

    check_docs.py LUCOMPAT SOURCE_DIR
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

lucompat, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
failures = []


def blocks(path):
    """(language, first line number, lines) of each fenced block."""
    lines = path.read_text().split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\w*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        start, body = i + 1, []
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        yield m.group(1), start + 1, body
        i += 1


def line_matches(pattern, line):
    parts = [re.escape(p) for p in pattern.split("…")]
    return re.fullmatch(".*".join(parts), line, re.S) is not None


def matches(expected, actual):
    """Whether the lines `actual` are the lines `expected`, "…" as above."""
    if not expected:
        return not actual
    if expected[0] == "…":
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return bool(actual) and line_matches(expected[0], actual[0]) and matches(expected[1:], actual[1:])


def run(command, cwd, env):
    return subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=600)


documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
consoles = 0
commands = 0
with tempfile.TemporaryDirectory() as scratch:
    # The --last-failed state goes where the guide says: .lucompat-cache in
    # the folder the commands run in, which each block has fresh.
    env = dict(os.environ, PATH=str(lucompat.parent) + os.pathsep + os.environ["PATH"], TERM="dumb")
    env.pop("NO_COLOR", None)
    env.pop("LUCOMPAT_CACHE_DIR", None)
    for document in documents:
        name = document.relative_to(root)
        for language, first, body in blocks(document):
            if language not in ("console", "sh"):
                continue
            # Each block starts from fresh copies.
            work = pathlib.Path(scratch) / "work"
            shutil.rmtree(work, ignore_errors=True)
            work.mkdir()
            shutil.copytree(root / "examples", work / "examples")
            shutil.copytree(root / "tests/tool/suite", work / "tests/tool/suite")
            # The files the guide shows beside the examples (bike.json, …).
            for extra in (root / "tests/tool/docs").iterdir():
                shutil.copy(extra, work / extra.name)
            (work / "build").mkdir()
            if language == "console":
                consoles += 1
                steps = []
                for k, line in enumerate(body):
                    if line.startswith("$ "):
                        steps.append((first + k, line[2:], []))
                    elif steps:
                        steps[-1][2].append(line)
                if not steps:
                    failures.append(f"{name}:{first}: a console block without a command")
                for number, command, expected in steps:
                    out = run(command, work, env).stdout
                    actual = out.split("\n")
                    if actual and actual[-1] == "":
                        actual.pop()
                    if not matches(expected, actual):
                        failures.append(f"{name}:{number}: $ {command}\n--- the guide\n" + "\n".join(expected) +
                                        "\n--- the tool\n" + "\n".join(actual))
            else:
                for k, line in enumerate(body):
                    text = line[2:] if line.startswith("$ ") else line
                    text = re.sub(r"\s+#.*$", "", text).strip()
                    if not text.startswith("lucompat "):
                        continue
                    commands += 1
                    result = run(text, work, env)
                    if result.returncode == 2 or result.returncode > 5:
                        failures.append(f"{name}:{first + k}: `{text}` exits {result.returncode}: {result.stdout.strip()}")

if consoles == 0 or commands == 0:
    failures.append(f"{consoles} console blocks and {commands} commands found: the guide has examples")
for f in failures:
    print(f)
print(f"{consoles} console blocks, {commands} commands of sh blocks")
sys.exit(1 if failures else 0)
