#!/usr/bin/env bash
# The README's pictures still show the screens they are named after: each
# picture's screen, exported afresh, must hash as it did when the picture was made.
set -uo pipefail
look=$1
pictures=$(cd "$2" && pwd)/doc/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$look" --export "$work" || { echo "FAIL: quillpost-look --export exited $?"; exit 1; }
stale=0
while read -r _ file; do
  [ -f "$pictures/${file%.ans}.png" ] || { echo "FAIL: $pictures/${file%.ans}.png is missing"; stale=1; }
done <"$pictures/screens.sha256"
if ! (cd "$work" && sha256sum --check --quiet "$pictures/screens.sha256"); then
  stale=1
fi
if [ "$stale" -ne 0 ]; then
  echo "FAIL: the pictures in doc/pictures no longer match the screens they show."
  echo "      Run: bash tools/pictures.sh   and commit doc/pictures."
  exit 1
fi
echo "doc/pictures: $(wc -l <"$pictures/screens.sha256") pictures match their screens"
