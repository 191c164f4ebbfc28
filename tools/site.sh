#!/usr/bin/env bash
# Builds build/site/: the issue as plain files that any static web server serves,
# the reader compiled to WebAssembly and run in the reader's own browser.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/site
qpc=
usage() {
  cat <<'USAGE'
usage: bash tools/site.sh [--out DIR] [--qpc PROGRAM]
  --out DIR      where the site goes (default build/site)
  --qpc PROGRAM  the content compiler to use, already built for this host (default: built in build/release)
USAGE
}
while [ $# -gt 0 ]; do
  case $1 in
    --out|--qpc)
      [ $# -ge 2 ] || { echo "site.sh: $1 needs a value" >&2; usage >&2; exit 2; }
      declare "${1#--}=$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "site.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done

bash tools/deps.sh --site
if [ -z "$qpc" ]; then
  source tools/release.sh
  echo "site.sh: building the content compiler in $release_dir" >&2
  release_configure
  cmake --build "$release_dir" --target qpc >&2
  qpc=$PWD/$release_dir/qpc
fi
[ -x "$qpc" ] || { echo "site.sh: $qpc is no program" >&2; exit 1; }

# Debian's emscripten finds its JavaScript optimiser's acorn only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
echo "site.sh: building the reader as WebAssembly in build/wasm" >&2
cmake -S web/wasm -B build/wasm -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DQUILLPOST_QPC="$qpc" >/dev/null
cmake --build build/wasm >&2

# xterm.js, exactly as the lock file pins it.
bash tools/web_modules.sh

# The shared page, with the static edition's line in place of the server's and a
# policy that lets it load its own files and compile WebAssembly, and nothing else.
# (xterm.js writes its colours and cell sizes into <style> elements of its own: styles may be inline.)
policy="default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self'; \
connect-src 'self'; worker-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'"
rm -rf "$out"
mkdir -p "$out"
for tag in '<script src="line_socket.js"></script>'; do
  grep -qF "$tag" web/index.html ||
    { echo "site.sh: web/index.html no longer has $tag, as this script expects" >&2; exit 1; }
done
sed -e "s|<meta charset=\"utf-8\">|&\n<meta http-equiv=\"Content-Security-Policy\" content=\"$policy\">|" \
    -e 's|<script src="line_socket.js"></script>|<script src="reader.js"></script>\n<script src="line_wasm.js"></script>|' \
    web/index.html >"$out/index.html"
# The page's files as the server edition's site lists them, less its line, and the reader.
while read -r file; do
  case $file in '#'* | '' | index.html | line_socket.js) continue ;; esac
  cp "web/$file" "$out/"
done <web/site-files.txt
cp web/line_wasm.js build/wasm/reader.js build/wasm/reader.wasm "$out/"

# The service worker, stamped with this build.
version=$(bash tools/site_stamp.sh "$out")

echo "site.sh: built $out (version $version); serve it with: python3 -m http.server -d $out" >&2
