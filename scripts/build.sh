#!/usr/bin/env bash
# Configures and builds Lumora in build/ (Release with debug info, Ninja).
# Extra CMake arguments may be given in LUMORA_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${LUMORA_CMAKE_ARGS:-} >/dev/null
cmake --build build -j"$(nproc)"
