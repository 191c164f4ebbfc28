#!/usr/bin/env bash
# Stamps a built site's service worker with the build: each file's SHA-256, and a
# version that is the digest of them all, so a new build brings a new cache.
# usage: bash tools/site_stamp.sh SITE_DIR   (writes SITE_DIR/sw.js from web/sw.js)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$1"
rm -f sw.js
files=$(ls | LC_ALL=C sort)
manifest=$(for f in $files; do printf '"%s":"%s",' "$f" "$(sha256sum "$f" | cut -d' ' -f1)"; done)
version=$(printf '%s' "$manifest" | sha256sum | cut -c1-16)
sed -e "s|'SITE_VERSION'|'$version'|" -e "s|SITE_FILES;|{${manifest%,}};|" "$root/web/sw.js" >sw.js
echo "$version"
