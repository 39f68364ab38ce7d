#!/usr/bin/env bash
# Installs what is missing, builds everything (Linux host, Windows executable, sanitizer build)
# and runs every test layer: host unit tests, client unit tests, black-box tests of the running
# host, the Windows executable under Wine, and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh all
ctest --preset native
# The host's unit and black-box tests again, on the AddressSanitizer/UBSan build.
ctest --preset sanitize
