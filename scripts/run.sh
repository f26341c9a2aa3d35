#!/usr/bin/env bash
# Sets up, builds and runs the node (lumorad) with any arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/src/lumorad "$@"
