#!/usr/bin/env bash
# Builds the reader and starts it; arguments go to the reader (for example /0).
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_GENERATOR=Ninja  # new build folders use Ninja, which runs the targets side by side
bash tools/deps.sh
echo "quillpost: configuring build/release" >&2
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLPOST_TESTS=OFF >/dev/null
echo "quillpost: building the reader (the first build compiles the whole issue)" >&2
cmake --build build/release -j"$(nproc)" --target quillpost >&2
exec build/release/quillpost "$@"
