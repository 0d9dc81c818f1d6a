#!/usr/bin/env bash
# One entry point for the two everyday jobs:
#   ./build.sh bench [quillrun flags...]  Release build, makes the datasets, runs quillrun
#   ./build.sh test                       sanitizer build, runs every test through CTest
# Each first installs, with apt-get, whatever build tool or library is missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ libgtest-dev nlohmann-json3-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  bench)
    shift
    install_missing
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF
    cmake --build build/release -j "$jobs"
    if [ -x build/release/benchmarks/quillrun ]; then
      exec build/release/benchmarks/run_datasets.sh "$@"
    fi
    echo "quillrun is not built yet: everything that exists was built in build/release."
    ;;
  test)
    shift
    install_missing
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON
    cmake --build build/asan -j "$jobs"
    ctest --test-dir build/asan --output-on-failure -j "$jobs" "$@"
    ;;
  *)
    echo "usage: $0 bench|test" >&2
    exit 2
    ;;
esac
