#!/usr/bin/env bash
# Builds the reader and starts it; arguments go to the reader (for example /0).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release.sh
bash tools/deps.sh
echo "quillpost: configuring build/release" >&2
release_configure
echo "quillpost: building the reader (the first build compiles the whole issue)" >&2
cmake --build build/release -j"$(nproc)" --target quillpost >&2
exec build/release/quillpost "$@"
