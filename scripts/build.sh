#!/usr/bin/env bash
# Builds the Linux host (with its tests) and the Windows executable.
# Usage: scripts/build.sh [native|windows|sanitize|all]
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"

build_windows() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j2
}
build_native() {
  local exe=""
  [ -f build/windows/host/TovinPlasticFactory.exe ] && exe="$PWD/build/windows/host/TovinPlasticFactory.exe"
  cmake --preset native -DPLASTIC_WINDOWS_EXE="$exe" >/dev/null
  cmake --build --preset native -j2
}
build_sanitize() {
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize -j2
}

case "$what" in
  native) build_native ;;
  windows) build_windows ;;
  sanitize) build_sanitize ;;
  all) build_windows; build_native; build_sanitize ;;
  *) echo "unknown build: $what" >&2; exit 2 ;;
esac
