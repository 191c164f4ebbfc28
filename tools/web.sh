#!/usr/bin/env bash
# Serves the issue to web browsers: websocketd shows a static page (xterm.js)
# and runs one reader per connection over pipes, sending UTF-8.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

address=127.0.0.1
port=8080
maxforks=16
reader=
usage() {
  cat <<'USAGE'
usage: bash tools/web.sh [--address ADDR] [--port PORT] [--maxforks N] [--reader PROGRAM]
  --address ADDR    the address to listen on (default 127.0.0.1)
  --port PORT       the port to listen on (default 8080)
  --maxforks N      at most N readers at once; further connections are refused (default 16)
  --reader PROGRAM  serve this reader (for example /usr/bin/quillpost) instead of building one
USAGE
}
while [ $# -gt 0 ]; do
  case $1 in
    --address|--port|--maxforks|--reader)
      [ $# -ge 2 ] || { echo "web.sh: $1 needs a value" >&2; usage >&2; exit 2; }
      declare "${1#--}=$2"; shift 2 ;;
    --address=*|--port=*|--maxforks=*|--reader=*)
      name=${1%%=*}; declare "${name#--}=${1#*=}"; shift ;;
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

bash tools/deps.sh --web
source tools/release.sh
if [ -z "$reader" ]; then
  echo "web.sh: building the reader in build/release" >&2
  release_configure
  cmake --build build/release --target quillpost >&2
  reader=$PWD/build/release/quillpost
fi
[ -x "$reader" ] || { echo "web.sh: $reader is no program" >&2; exit 1; }

bash tools/web_modules.sh

# The page and the library files it loads, and nothing else, are what the server shows.
site=build/web
rm -rf "$site"
mkdir -p "$site"
while read -r file; do
  cp "web/$file" "$site/"
done < <(grep -v '^#' web/site-files.txt)

host=$address
[[ $host == *:* && $host != \[* ]] && host="[$host]"
echo "web.sh: serving the issue at http://$host:$port/ (at most $maxforks readers at once; Ctrl-C stops)" >&2
exec websocketd --address="$address" --port="$port" --staticdir="$site" --binary=true \
  --maxforks="$maxforks" --sameorigin=true --loglevel=error \
  --header-http="Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'" \
  --header-http="X-Content-Type-Options: nosniff" \
  "$reader" --charset utf8
