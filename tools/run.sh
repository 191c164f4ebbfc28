#!/usr/bin/env bash
# Builds the reader and starts it; arguments go to the reader (for example /0).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release.sh
bash tools/deps.sh
echo "quillpost: configuring $release_dir" >&2
release_configure
echo "quillpost: building the reader (the first build compiles the whole issue)" >&2
# The build's own lines go to a file, shown only when the build fails.
cmake --build "$release_dir" -j"$(nproc)" --target quillpost >"$release_dir/build.log" 2>&1 ||
  { cat "$release_dir/build.log" >&2; echo "quillpost: the build failed ($release_dir/build.log)" >&2; exit 1; }
exec "$release_dir/quillpost" "$@"
