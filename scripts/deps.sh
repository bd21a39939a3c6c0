#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when
# they are missing. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsimdjson-dev libcli11-dev libabsl-dev time
  graphviz python3-jsonschema
  chromium chromium-driver python3-selenium
  # The check that the engine names only the host contract's listed names
  # reads them through libclang.
  python3-clang-14
  # The engine as a Windows DLL, its tests run under Wine.
  g++-mingw-w64-x86-64-posix wine64
  # The engine in the Microsoft C++ ABI: clang and lld-link (above), and
  # llvm-dlltool for its import libraries, llvm-undname for its exports.
  llvm
)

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
