#!/usr/bin/env bash
# Remakes the README's pictures in doc/pictures from the built program, and the
# hashes of the screens they show (the test that keeps them current reads those).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release.sh
screens=(page-one editors/menu editors/a/1 ads/a)

bash tools/deps.sh
release_configure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build build/release -j"$(nproc)" --target quillpost-look >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }
build/release/quillpost-look --png "$work"
build/release/quillpost-look --export "$work"

mkdir -p doc/pictures
: >"$work/screens.sha256"
for name in "${screens[@]}"; do
  stem=${name//\//-}
  cp "$work/$stem.png" "doc/pictures/$stem.png"
  (cd "$work" && sha256sum "$stem.ans") >>"$work/screens.sha256"
done
mv "$work/screens.sha256" doc/pictures/screens.sha256
echo "doc/pictures: ${screens[*]}"
