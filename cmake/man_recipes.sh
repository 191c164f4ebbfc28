#!/bin/sh
# Writes the man page's recipes (the block after a `.\" recipe: NAME` mark) as
# the package's example files, roff escapes undone.
# man_recipes.sh MAN-PAGE OUT-FOLDER RECIPE=FILE...
set -eu
man=$1 out=$2
shift 2
mkdir -p "$out"
for pair in "$@"; do
  recipe=${pair%%=*} file=${pair#*=}
  awk -v mark=".\\\\\" recipe: $recipe" '
    $0 == mark { found = 1; next }
    found && $0 == ".nf" { inside = 1; next }
    inside && $0 == ".fi" { exit }
    inside { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); gsub(/\\\(aq/, "\047"); print }
  ' "$man" >"$out/$file.new"
  [ -s "$out/$file.new" ] || { rm -f "$out/$file.new"; echo "quillpost: $man has no recipe $recipe" >&2; exit 1; }
  mv "$out/$file.new" "$out/$file"
done
