#!/usr/bin/env bash
# quillpost-look's export and picture commands, run as a user would: exit codes, files, leftovers.
set -uo pipefail
look=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Argument errors: a message and exit 2, nothing written.
while IFS='|' read -r label args; do
  eval "set -- $args"
  (cd "$work" && "$look" "$@" >/dev/null 2>"$work/err")
  rc=$?
  [ "$rc" -eq 2 ] || fail "$label: exit $rc, want 2"
  grep -q "usage:" "$work/err" || fail "$label: no usage message"
done <<'CASES'
no arguments|
export without a folder|--export
export with an empty folder|--export ''
png with two folders|--png a b
unknown option|--bogus
CASES
[ -z "$(ls -A "$work" | grep -v '^err$')" ] || fail "argument errors left files: $(ls -A "$work")"

mapfile -t names < <("$look" --list)
[ "${#names[@]}" -gt 100 ] || fail "--list named only ${#names[@]} screens"

# --export: one .ans per stored screen, each ending in a SAUCE record that counts the bytes before it.
"$look" --export "$work/ans" || fail "--export exited $?"
for name in "${names[@]}"; do
  f="$work/ans/${name//\//-}.ans"
  [ -f "$f" ] || { fail "no $f"; continue; }
  size=$(stat -c %s "$f")
  [ "$(tail -c 128 "$f" | head -c 7)" = SAUCE00 ] || fail "$f: no SAUCE00 record"
  data=$(tail -c 38 "$f" | head -c 4 | od -An -tu4 | tr -d ' ')
  [ "$data" -eq $((size - 129)) ] || fail "$f: SAUCE file size $data, data is $((size - 129)) bytes"
  [ "$(tail -c 129 "$f" | head -c 1 | od -An -tx1 | tr -d ' ')" = 1a ] || fail "$f: no end-of-file mark before SAUCE"
done
[ "$(ls "$work/ans" | wc -l)" -eq "${#names[@]}" ] || fail "--export wrote $(ls "$work/ans" | wc -l) files for ${#names[@]} screens"

# --png: one PNG per stored screen, 9 x 16 pixels a cell of the size its SAUCE record gives
# (720 x 400 for a whole screen, 441 x 240 for the help box).
"$look" --png "$work/png" || fail "--png exited $?"
for name in "${names[@]}"; do
  f="$work/png/${name//\//-}.png"
  [ "$(head -c 4 "$f" 2>/dev/null | tail -c 3)" = PNG ] || { fail "$f is no PNG"; continue; }
  sauce_size=$(tail -c 32 "$work/ans/${name//\//-}.ans" | head -c 4 | od -An -tu2 | xargs)
  read -r columns rows <<<"$sauce_size"
  dims=$(head -c 24 "$f" | tail -c 8 | od -An -tx1 | tr -d ' \n')
  [ "$dims" = "$(printf '%08x%08x' $((columns * 9)) $((rows * 16)))" ] ||
    fail "$f: size $dims is not ${columns} x ${rows} cells"
  case $name in
    *-help) [ "$columns $rows" = "49 15" ] || fail "$name: SAUCE size $columns x $rows, want 49 x 15" ;;
    *) [ "$columns $rows" = "80 25" ] || fail "$name: SAUCE size $columns x $rows, want 80 x 25" ;;
  esac
done

# A folder that cannot be made: the reason and exit 1.
touch "$work/plainfile"
"$look" --export "$work/plainfile/sub" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || fail "folder under a file: exit $rc, want 1"
grep -q "Not a directory" "$work/err" || fail "folder under a file: no reason given: $(cat "$work/err")"
"$look" --png "$work/plainfile" 2>"$work/err"
[ $? -eq 1 ] && grep -q "not a folder" "$work/err" || fail "a file named as the folder: $(cat "$work/err")"

# A write that fails half-way (file size limit): the reason, exit 1, and every file present is whole.
mkdir "$work/full"
(trap '' XFSZ; ulimit -f 2; exec "$look" --export "$work/full") 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || fail "write limit: exit $rc, want 1"
grep -q "File too large" "$work/err" || fail "write limit: no reason given: $(cat "$work/err")"
ls -A "$work/full" | grep -q '\.part$' && fail "write limit left a temporary file"
for f in "$work/full"/*.ans; do
  [ -e "$f" ] || continue
  cmp -s "$f" "$work/ans/$(basename "$f")" || fail "write limit left $(basename "$f") half-written"
done
[ "$(ls "$work/full" | wc -l)" -lt "${#names[@]}" ] || fail "write limit: every file was written, the limit never bit"

if [ "$failures" -eq 0 ]; then echo "quillpost-look export and pictures: all checks passed"; fi
[ "$failures" -eq 0 ]
