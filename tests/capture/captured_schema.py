"""Every bundled example, captured with lucompat capture, validates against docs/session.schema.json."""
import json
import pathlib
import subprocess
import sys
import tempfile

import jsonschema

lucompat, root = sys.argv[1], pathlib.Path(sys.argv[2])
schema = json.loads((root / "docs/session.schema.json").read_text())
validator = jsonschema.validators.validator_for(schema)(schema)

failures = 0
examples = sorted((root / "examples").glob("*.json"))
with tempfile.TemporaryDirectory() as folder:
    for path in examples:
        out = pathlib.Path(folder) / path.name
        run = subprocess.run([lucompat, "capture", str(path), "-o", str(out)], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"{path.name}: capture exited {run.returncode}: {run.stderr}")
            failures += 1
            continue
        captured = json.loads(out.read_text())
        for error in validator.iter_errors(captured):
            print(f"{path.name} captured: {'/'.join(map(str, error.absolute_path))}: {error.message}")
            failures += 1
        if captured.get("captured", {}).get("by") != "LuCompatibilityCapture":
            print(f"{path.name} captured: no captured member")
            failures += 1
print(f"{len(examples)} examples captured, {failures} failures")
sys.exit(1 if failures or not examples else 0)
