#!/usr/bin/env bash
# Installs xterm.js into web/node_modules exactly as web/package-lock.json pins it,
# again only when the lock changes.
set -euo pipefail
cd "$(dirname "$0")/../web"
cmp -s package-lock.json node_modules/.quillpost-lock 2>/dev/null && exit 0
command -v npm >/dev/null || { echo "quillpost: npm is missing for the web edition's xterm.js: bash tools/deps.sh --web" >&2; exit 1; }
echo "quillpost: installing xterm.js (npm ci)" >&2
npm ci --omit=dev --no-audit --no-fund --ignore-scripts --loglevel=error >&2
cp package-lock.json node_modules/.quillpost-lock
