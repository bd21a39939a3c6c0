#!/usr/bin/env bash
# Installs what is missing, builds lucompat and checks the bundled sample
# session (or the session file given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target lucompat
session=${1:-examples/exportable.json}
echo "\$ lucompat check $session --handoff --trace"
build/release/tools/lucompat/lucompat check "$session" --handoff --trace
