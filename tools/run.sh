#!/usr/bin/env bash
# Builds the reader and starts it; arguments go to the reader (for example /0).
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_GENERATOR=Ninja  # new build folders use Ninja, which runs the targets side by side
bash tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLPOST_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target quillpost >/dev/null
exec build/release/quillpost "$@"
