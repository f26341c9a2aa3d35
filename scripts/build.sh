#!/usr/bin/env bash
# Configures and builds Lumora in build/ (Release with debug info, Ninja).
# Extra CMake arguments may be given in LUMORA_CMAKE_ARGS, the number of
# parallel jobs in JOBS (default: every processor). The configure step is
# quiet unless it fails; then its whole output is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${LUMORA_CMAKE_ARGS:-} >"$configure_log" 2>&1; then
  cat "$configure_log" >&2
  echo "build.sh: configuring failed (output above)" >&2
  exit 1
fi
cmake --build build -j"${JOBS:-$(nproc)}"
