"""The JUnit report of a suite run parses as XML and says what each file gave."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

lucompat, root = sys.argv[1], sys.argv[2]
suite = os.path.join(root, "tests/tool/suite")
failures = []

with tempfile.TemporaryDirectory() as tmp:
    report = os.path.join(tmp, "junit.xml")
    run = subprocess.run([lucompat, "check", suite, "--junit", report], capture_output=True, text=True)
    if run.returncode != 1:
        failures.append(f"status {run.returncode}, wanted 1")
    tree = ET.parse(report)

top = tree.getroot()
suites = top.findall("testsuite")
if top.tag != "testsuites" or len(suites) != 1:
    failures.append("one <testsuite> inside <testsuites>")
counts = {k: top.get(k) for k in ("tests", "failures", "errors")}
if counts != {"tests": "5", "failures": "2", "errors": "1"} or suites[0].get("tests") != "5":
    failures.append(f"counts {counts}")

cases = suites[0].findall("testcase")
names = [os.path.relpath(c.get("name"), suite) for c in cases]
if names != ["a_passing.json", "b_failing.json", "c_unexpected.json", "d_unloadable.json", "nested/e_passing.json"]:
    failures.append(f"names {names}")
# Each case: its element, a part of its message, its body (what it gave, or
# why it did not run) and a part of its trace.
wanted = {
    "a_passing.json": (None, None, None, "Leave   LuCompatibilityIntCmdEngine - Session needs to be saved\n"),
    "b_failing.json": ("failure", "no verdict: there is no current editor; the entry returned -2147467259 (E_FAIL) and wrote no key",
                       "no key, status 3",
                       "Error   LuCompatibilityIntCmdEngine::CheckObjectsInEditor - No current Editor found\n"),
    "c_unexpected.json": ("failure", 'unexpected: refused (ErrorMsg.NOTBSFObjFound): R (not the best-so-far minor version); expected key "No_Err"; got key "ErrorMsg.NOTBSFObjFound"',
                          'key "ErrorMsg.NOTBSFObjFound", status 1', "CheckIfObjsAreBSF obj is bsf <0>\n"),
    "d_unloadable.json": ("error", "not run: ",
                          os.path.join(suite, "d_unloadable.json") + ":1:46: /objects: syntax error while parsing object key - unexpected ']'; expected string literal",
                          None),
    "nested/e_passing.json": (None, None, None, "We keep [1/1] core types\n"),
}
for case, name in zip(cases, names):
    element, message, body, trace = wanted[name]
    problems = [c for c in case if c.tag in ("failure", "error")]
    if element is None:
        if problems:
            failures.append(f"{name}: passed but has <{problems[0].tag}>")
    elif len(problems) != 1 or problems[0].tag != element or message not in problems[0].get("message", ""):
        failures.append(f"{name}: wanted <{element}> with {message!r}, got {[(p.tag, p.attrib) for p in problems]}")
    elif not problems[0].get("message").startswith(case.get("name") + ": "):
        failures.append(f"{name}: the message starts with the file")
    elif problems[0].text != body:
        failures.append(f"{name}: <{element}> says {problems[0].text!r}, wanted {body!r}")
    # Every case's standard output starts with its line, then the trace.
    out = case.find("system-out")
    line, _, rest = (out.text or "").partition("\n") if out is not None else ("", "", "")
    if not line.startswith(("PASS " if element is None else "FAIL ") + case.get("name") + ": "):
        failures.append(f"{name}: system-out starts with {line!r}")
    if trace is None:
        if rest:
            failures.append(f"{name}: a file that did not run has no trace")
    elif trace not in rest or not rest.startswith("Log     LuCompatibilityIntCmdEngine:"):
        failures.append(f"{name}: trace {rest!r}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
