#!/usr/bin/env bash
# The README's pictures of the web edition are still of the page as it is: what they are
# made of (the page's files, its packages, the screens they show) hashes as it did then.
set -uo pipefail
look=$1
root=$(cd "$2" && pwd)
pictures=$root/doc/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$look" --export "$work" || { echo "FAIL: quillpost-look --export exited $?"; exit 1; }
ln -s "$root/web" "$work/web"
stale=0
for picture in web-desktop web-phone; do
  [ -f "$pictures/$picture.png" ] || { echo "FAIL: $pictures/$picture.png is missing"; stale=1; }
done
[ -f "$pictures/web.sha256" ] || { echo "FAIL: $pictures/web.sha256 is missing"; stale=1; }
if [ "$stale" -eq 0 ] && ! (cd "$work" && sha256sum --check --quiet "$pictures/web.sha256"); then
  stale=1
fi
if [ "$stale" -ne 0 ]; then
  echo "FAIL: the web edition's pictures in doc/pictures are of an older page."
  echo "      Run: bash tools/pictures.sh   and commit doc/pictures."
  exit 1
fi
echo "doc/pictures: the web edition's pictures match the page they show"
