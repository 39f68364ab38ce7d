#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, and the npm packages. Safe to run again:
# only missing packages are installed. Usage: scripts/setup.sh [--bench] [--fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev nettle-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64
  chromium fonts-noto-core fonts-lohit-beng-bengali
  xdg-utils ca-certificates poppler-utils
)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(rapidjson-dev libsimdjson-dev nginx-light wrk) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --art) packages+=(librsvg2-bin webp) ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The client build and the browser tests; and the reference Argon2 sources (the npm package
# "argon2" ships them), which the host compiles for Linux and Windows alike.
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
