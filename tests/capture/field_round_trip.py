"""The round trip across builds: field_capture (for Windows, under Wine) checks
and captures the property sessions; lucompat check replays every capture; each
replay must give what the engine gave in the field: result, key,
identificators and hand-off (objects numbered by first appearance), balance
and trace (pointers numbered).

  field_round_trip.py LUCOMPAT FIELD_CAPTURE [EMULATOR...]
"""
import json
import pathlib
import re
import subprocess
import sys
import tempfile

lucompat, field_capture, emulator = sys.argv[1], sys.argv[2], sys.argv[3:]
if not pathlib.Path(lucompat).is_file():
    sys.exit(f"{lucompat} is missing: the captures are replayed by a Linux build's lucompat (the build makes it)")


def canonical(report):
    names = {}

    def number(ids):
        return [None if i is None else names.setdefault(i, len(names) + 1) for i in ids]

    pointers = {}

    def pointer(m):
        value = m.group(1)
        if set(value) == {"0"}:
            return m.group(0)
        return "<P%d>" % pointers.setdefault(value, len(pointers) + 1)

    trace = [(line["level"], re.sub(r"<([0-9A-F]{8,16})>", pointer, line["text"])) for line in report["trace"]]
    handoff = report["handoff"]
    return {
        "hresult": report["hresult"],
        "key": report["key"],
        "identificators": number(report["identificators"]),
        "handoff": [handoff["hresult"], number(handoff["selected"]), handoff["dws_mode"]],
        "balanced": report["references"]["balanced"],
        "trace": trace,
    }


failures = 0
with tempfile.TemporaryDirectory() as folder:
    # Under Wine the folder is reached through the drive that maps the root.
    run = subprocess.run(emulator + [field_capture, ("Z:" + folder) if emulator else folder], capture_output=True,
                         text=True)
    if run.returncode != 0:
        sys.exit(f"field_capture exited {run.returncode}: {run.stdout}{run.stderr}")
    captures = sorted(p for p in pathlib.Path(folder).glob("*.json") if not p.name.endswith(".direct.json"))
    for capture in captures:
        entry = "ids" if "-ids" in capture.name else "editor"
        replay = subprocess.run([lucompat, "check", str(capture), "--json", "--trace", "--handoff", "--entry", entry],
                                capture_output=True, text=True)
        if replay.stderr:
            print(f"{capture.name}: {replay.stderr.strip()}")
            failures += 1
            continue
        direct = json.loads(capture.with_name(capture.name.replace(".json", ".direct.json")).read_text())
        got, expected = canonical(json.loads(replay.stdout)), canonical(direct)
        if got != expected:
            failures += 1
            for key in expected:
                if got[key] != expected[key]:
                    print(f"{capture.name}: {key} differs:\n  field:  {expected[key]}\n  replay: {got[key]}")
    print(f"{len(captures)} captures replayed, {failures} differ")
    if not captures:
        failures += 1
sys.exit(1 if failures else 0)
