#!/usr/bin/env bash
# Installs what building and testing Quillpost needs on Debian, when something is missing.
set -euo pipefail
want_build=(cmake g++ ninja-build libansilove-dev dpkg-dev file)  # dpkg-dev: Debian's build flags; file: cpack finds the libraries with it
want_test=(clang libclang-rt-14-dev libgtest-dev libvterm-dev pkg-config dpkg-dev lintian man-db)
want_build+=(libtelnet-dev zlib1g-dev)  # telnet on sockets (zlib.h for the reader's own answers to its calls)
want_build+=(libwslay-dev)               # WebSocket framing for quillpost-web
want_test+=(telnet)                      # a real client for the telnet test
want_test+=(inetutils-telnetd)           # the telnetd recipe of the man page
want_test+=(logrotate systemd)       # the log rotation test runs logrotate; systemd-analyze and systemd-socket-activate check the units
packages=("${want_build[@]}")
# Node.js may come from elsewhere than Debian; what counts is that node and npm run.
want_web=()
command -v node >/dev/null || want_web+=(nodejs)
command -v npm >/dev/null || want_web+=(npm)
want_site=(emscripten binaryen)         # the reader as WebAssembly for the static site
command -v node >/dev/null || want_site+=(nodejs)
command -v npm >/dev/null || want_site+=(npm)
command -v python3 >/dev/null || want_test+=(python3)  # the static site's test serves it with python3 -m http.server
want_bench=(strace)                      # the benchmark's count of system calls a key costs
want_bench+=(websocketd)                 # the bridge's benchmark measures it beside quillpost-web
want_bench+=(nginx-light)                # the site's benchmark: a static host that serves gzip
[ "${1:-}" = "--web" ] && packages+=("${want_web[@]}")
[ "${1:-}" = "--site" ] && packages+=("${want_site[@]}")
[ "${1:-}" = "--bench" ] && packages+=("${want_bench[@]}")
[ "${1:-}" = "--pictures" ] && packages+=("${want_web[@]}" chromium)   # the web edition photographed
[ "${1:-}" = "--test" ] && packages+=("${want_test[@]}" "${want_web[@]}" "${want_site[@]}" chromium)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "quillpost: these Debian packages are needed and apt-get is not here: ${missing[*]}" >&2
  exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "quillpost: run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "quillpost: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
