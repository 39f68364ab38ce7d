#!/usr/bin/env bash
# Installs what is missing, builds the host for this machine and runs it: the service answers on
# http://127.0.0.1:17853/ and the browser opens on it. Ctrl-C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh native
exec build/native/host/TovinPlasticFactory
