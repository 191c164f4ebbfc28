#!/usr/bin/env bash
# Remakes the README's pictures in doc/pictures from the built program, and the
# hashes of the screens they show (the test that keeps them current reads those);
# the web edition's pictures are taken in headless Chromium, hashed by what they are made of.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release.sh
screens=(page-one editors/menu editors/a/1 ads/a)
# What the web edition's pictures are made of: the page, its packages and the screens they show.
web_inputs=(web/index.html web/quillpost.css web/quillpost.js web/package-lock.json page-one.ans editors-a-1.ans)

bash tools/deps.sh
bash tools/deps.sh --pictures
release_configure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$release_dir" -j"$(nproc)" --target quillpost-look quillpost >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }
"$release_dir/quillpost-look" --png "$work"
"$release_dir/quillpost-look" --export "$work"

mkdir -p doc/pictures
: >"$work/screens.sha256"
for name in "${screens[@]}"; do
  stem=${name//\//-}
  cp "$work/$stem.png" "doc/pictures/$stem.png"
  (cd "$work" && sha256sum "$stem.ans") >>"$work/screens.sha256"
done
mv "$work/screens.sha256" doc/pictures/screens.sha256

# The web edition: page one on a desktop, an article on a phone.
node tools/web_pictures.mjs "$PWD" "$PWD/$release_dir/quillpost" doc/pictures "$PWD/build/web-driver"
ln -s "$PWD/web" "$work/web"
(cd "$work" && sha256sum "${web_inputs[@]}") >doc/pictures/web.sha256
echo "doc/pictures: ${screens[*]} web-desktop web-phone"
