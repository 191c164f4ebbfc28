#!/usr/bin/env bash
# The reader carries the stubs that answer libtelnet's zlib calls, and the other programs do not:
# the first argument is the reader, the rest are programs that may load the real zlib.
set -euo pipefail
mark='telnet compression is not offered'  # the stubs' zError text
reader=$1
shift
grep -qF "$mark" "$reader" || { echo "FAIL: $reader lacks the zlib stubs" >&2; exit 1; }
for program in "$@"; do
  if grep -qF "$mark" "$program"; then
    echo "FAIL: $program carries the zlib stubs, which would answer for the real zlib" >&2
    exit 1
  fi
done
