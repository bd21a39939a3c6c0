"""Every example validates against docs/session.schema.json; a broken file does not."""
import json
import pathlib
import sys

import jsonschema

root = pathlib.Path(sys.argv[1])
schema = json.loads((root / "docs/session.schema.json").read_text())
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)

failures = 0
examples = sorted((root / "examples").glob("*.json"))
if not examples:
    print("no examples found")
    failures += 1
for path in examples:
    errors = list(validator.iter_errors(json.loads(path.read_text())))
    for error in errors:
        print(f"{path.name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
    failures += bool(errors)

broken = {
    "format": "lucompat-session/1",
    "objects": {"I1": {"kind": "instance", "of": "R", "children": []}, "R": {"kind": "reference", "status": "dirty"}},
}
errors = sorted(validator.iter_errors(broken), key=lambda e: list(e.absolute_path))
paths = ["/".join(map(str, e.absolute_path)) for e in errors]
if paths != ["objects/I1/children", "objects/R/status"]:
    print(f"broken file: expected errors at objects/I1/children and objects/R/status, got {paths}")
    failures += 1

# The expectation and the call-numbered faults: a valid use, and where broken ones fail.
valid = {
    "format": "lucompat-session/1",
    "host": {"fail_calls": [{"call": 3}, {"call": 7, "result": 2147942487, "once": False}]},
    "expect": {"key": None, "status": 3},
}
errors = [e.message for e in validator.iter_errors(valid)]
if errors:
    print(f"expect and fail_calls: {errors}")
    failures += 1
broken = {
    "format": "lucompat-session/1",
    "host": {"fail_calls": [{"once": True}, {"call": 0}, {"call": 2, "times": 1}]},
    "expect": {"key": 5, "status": 6, "result": 0},
}
errors = sorted(validator.iter_errors(broken), key=lambda e: list(e.absolute_path))
paths = ["/".join(map(str, e.absolute_path)) for e in errors]
wanted = ["expect", "expect/key", "expect/status", "host/fail_calls/0", "host/fail_calls/1/call", "host/fail_calls/2"]
if paths != wanted:
    print(f"broken expect and fail_calls: expected errors at {wanted}, got {paths}")
    failures += 1

# Queries that answer null: queries only.
valid = {"format": "lucompat-session/1", "objects": {"R": {"kind": "other", "null": ["QueryInterface:VEXIPLMNavOccurrence"]}}}
errors = [e.message for e in validator.iter_errors(valid)]
if errors:
    print(f"null queries: {errors}")
    failures += 1
broken = {"format": "lucompat-session/1",
          "objects": {"R": {"kind": "other", "null": ["QueryInterface:VEXIPLMComponent", "GetAdpID"]},
                      "S": {"kind": "other", "null": "QueryInterface:VEXIPLMComponent"}}}
errors = sorted(validator.iter_errors(broken), key=lambda e: list(e.absolute_path))
paths = ["/".join(map(str, e.absolute_path)) for e in errors]
if paths != ["objects/R/null/1", "objects/S/null"]:
    print(f"broken null queries: expected errors at objects/R/null/1 and objects/S/null, got {paths}")
    failures += 1

# The table of numbers the loader test reads: the schema takes what the loader takes.
numbers = json.loads((root / "tests/tool/numbers.json").read_text())
for case in numbers["cases"]:
    text = numbers["places"][case["place"]].replace("NUM", case["number"])
    valid = not list(validator.iter_errors(json.loads(text)))
    if valid != case["loads"]:
        print(f"number {case['number']} at {case['place']}: schema {'takes' if valid else 'refuses'} it, the loader does not")
        failures += 1

sys.exit(1 if failures else 0)
