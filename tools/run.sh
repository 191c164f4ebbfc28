#!/usr/bin/env bash
# Builds the reader and starts it; arguments go to the reader (for example /0).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release.sh
bash tools/deps.sh
echo "quillpost: configuring build/release" >&2
release_configure
echo "quillpost: building the reader (the first build compiles the whole issue)" >&2
# The build's own lines go to a file, shown only when the build fails.
cmake --build build/release -j"$(nproc)" --target quillpost >build/release/build.log 2>&1 ||
  { cat build/release/build.log >&2; echo "quillpost: the build failed (build/release/build.log)" >&2; exit 1; }
exec build/release/quillpost "$@"
