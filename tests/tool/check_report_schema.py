"""Every report lucompat writes validates against docs/report.schema.json: each
example's --json report (with and without --trace, --handoff and --strict) and
every line of a suite's --json; a report that lacks a key or has one too many
does not."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import jsonschema

lucompat, root = sys.argv[1], pathlib.Path(sys.argv[2])
schema = json.loads((root / "docs/report.schema.json").read_text())
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)
failures = []


def errors_of(document):
    return [e.message for e in validator.iter_errors(document)]


with tempfile.TemporaryDirectory() as tmp:
    env = dict(os.environ, LUCOMPAT_CACHE_DIR=tmp)
    reports = []
    for path in sorted((root / "examples").glob("*.json")):
        for options in ([], ["--trace", "--handoff", "--strict"]):
            run = subprocess.run([lucompat, "check", str(path), "--json", *options], capture_output=True, text=True,
                                 env=env)
            report = json.loads(run.stdout)
            reports.append(report)
            if run.returncode != report["status"]:
                failures.append(f"{path.name} {options}: exit status {run.returncode}, status {report['status']}")
            for message in errors_of(report):
                failures.append(f"{path.name} {options}: {message}")
    lines = []
    for suite in (root / "examples", root / "tests/tool/suite"):
        run = subprocess.run([lucompat, "check", str(suite), "--json"], capture_output=True, text=True, env=env)
        lines += [json.loads(line) for line in run.stdout.splitlines()]
    kinds = {"report": 0, "not_run": 0, "summary": 0}
    for line in lines:
        kind = "summary" if "summary" in line else "not_run" if "error" in line else "report"
        kinds[kind] += 1
        for message in errors_of(line):
            failures.append(f"suite line {line.get('file', 'summary')}: {message}")
    if kinds["summary"] != 2 or kinds["not_run"] == 0 or kinds["report"] == 0:
        failures.append(f"suite lines of each kind: {kinds}")

# What the schema refuses: a report without its status, one with a key it
# does not know, a strict outcome without its list.
broken = dict(reports[0])
del broken["status"]
unknown = dict(reports[0], extra=1)
strict = dict(reports[0], strict={"passed": True})
for name, document in (("no status", broken), ("unknown key", unknown), ("strict without unaccepted", strict)):
    if not errors_of(document):
        failures.append(f"{name}: valid, should not be")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
