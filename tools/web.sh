#!/usr/bin/env bash
# Serves the issue to web browsers: quillpost-web shows the page (xterm.js) and
# runs one reader per WebSocket over pipes, sending UTF-8.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

address=127.0.0.1
port=8080
maxforks=16
reader=
log=
idle=
time_limit=
usage() {
  cat <<'USAGE'
usage: bash tools/web.sh [--address ADDR] [--port PORT] [--maxforks N] [--reader PROGRAM]
                         [--log FILE] [--idle D] [--time-limit D]
  --address ADDR    the address to listen on (default 127.0.0.1)
  --port PORT       the port to listen on (default 8080)
  --maxforks N      at most N readers at once; a further tab is told the lines are busy (default 16)
  --reader PROGRAM  serve this reader (for example /usr/bin/quillpost) instead of building one
  --log FILE        every reader appends its events to FILE
  --idle D          every reader's idle limit (90s, 10m, or minutes)
  --time-limit D    every reader's length of a visit
USAGE
}
while [ $# -gt 0 ]; do
  case $1 in
    --address|--port|--maxforks|--reader|--log|--idle|--time-limit)
      [ $# -ge 2 ] || { echo "web.sh: $1 needs a value" >&2; usage >&2; exit 2; }
      name=${1#--}; declare "${name//-/_}=$2"; shift 2 ;;
    --address=*|--port=*|--maxforks=*|--reader=*|--log=*|--idle=*|--time-limit=*)
      name=${1%%=*}; name=${name#--}; declare "${name//-/_}=${1#*=}"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "web.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] ||
  { echo "web.sh: --port must be a number from 1 to 65535, not '$port'" >&2; exit 2; }
[[ $maxforks =~ ^[0-9]+$ ]] && [ "$maxforks" -ge 1 ] ||
  { echo "web.sh: --maxforks must be a number of at least 1, not '$maxforks'" >&2; exit 2; }
[ -n "$address" ] || { echo "web.sh: --address must not be empty" >&2; exit 2; }
[ -z "$reader" ] || [[ $reader == /* ]] || reader=$caller/$reader
[ -z "$log" ] || [[ $log == /* ]] || log=$caller/$log

bash tools/deps.sh --web
source tools/release.sh
targets=(quillpost-web)
[ -n "$reader" ] || targets+=(quillpost)
echo "web.sh: building ${targets[*]} in build/release" >&2
release_configure
build_log=$release_dir/web-build.log
cmake --build "$release_dir" -j"$(nproc)" --target "${targets[@]}" >"$build_log" 2>&1 ||
  { cat "$build_log" >&2; echo "web.sh: the build failed (above; also in $build_log)" >&2; exit 1; }
[ -n "$reader" ] || reader=$PWD/$release_dir/quillpost
[ -x "$reader" ] || { echo "web.sh: $reader is no program" >&2; exit 1; }

bash tools/web_modules.sh

# The page and the library files it loads, and nothing else, are what the server shows.
site=build/web
rm -rf "$site"
mkdir -p "$site"
while read -r file; do
  cp "web/$file" "$site/"
done < <(grep -v '^#' web/site-files.txt)

passed=()
[ -z "$log" ] || passed+=(--log "$log")
[ -z "$idle" ] || passed+=(--idle "$idle")
[ -z "$time_limit" ] || passed+=(--time-limit "$time_limit")
echo "web.sh: Ctrl-C stops the server" >&2
exec "$release_dir/quillpost-web" --address "$address" --port "$port" --maxforks "$maxforks" \
  --reader "$reader" --site "$site" "${passed[@]}"
