#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, when they are missing. Safe to
# run again.
#   scripts/deps.sh demo    building and running lucompat (scripts/demo.sh)
#   scripts/deps.sh tests   the above, and what the tests, the benchmarks and
#                           the Windows build need (scripts/test.sh); the default
set -euo pipefail

purpose=${1:-tests}
# Building lucompat and the engine; Graphviz draws the scope graphs it writes.
demo=(
  cmake ninja-build g++
  nlohmann-json3-dev libsimdjson-dev libcli11-dev libabsl-dev
  graphviz
)
tests=(
  clang lld libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  time python3-jsonschema
  # The HTML reports in a headless browser.
  chromium chromium-driver python3-selenium
  # The check that the engine names only the host contract's listed names
  # reads them through libclang.
  python3-clang-14
  # The engine as a Windows DLL, its tests run under Wine.
  g++-mingw-w64-x86-64-posix wine64
  # The engine in the Microsoft C++ ABI: clang and lld-link (above), and
  # llvm-dlltool for its import libraries, llvm-undname for its exports,
  # llvm-readobj for the host bridge's exports it runs against under Wine.
  llvm
)
case "$purpose" in
  demo) packages=("${demo[@]}") ;;
  tests) packages=("${demo[@]}" "${tests[@]}") ;;
  *)
    echo "scripts/deps.sh: unknown purpose '$purpose' (demo or tests)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
