#!/usr/bin/env bash
# Builds the release package with cpack and checks it: its name, its files,
# its man pages, lintian, the packaged programs, and that `cmake --install`
# lays out the same files.
set -uo pipefail
src=$1
build=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLPOST_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j4 >/dev/null || { echo "FAIL: the release build failed"; exit 1; }
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1; }
version=$(sed -n 's/^project(quillpost VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb=$build/quillpost_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $deb; made: $(ls "$build"/*.deb 2>/dev/null)"; exit 1; }

want="./usr/bin/quillpost
./usr/bin/quillpost-look
./usr/share/doc/quillpost/README.md
./usr/share/doc/quillpost/changelog.gz
./usr/share/doc/quillpost/copyright
./usr/share/man/man1/quillpost-look.1.gz
./usr/share/man/man1/quillpost.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] || fail "the package's files differ from the expected:
$(diff <(echo "$want") <(echo "$got"))"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/deb"
for page in quillpost quillpost-look; do
  gzip -t "$root/deb/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
  man -l "$root/deb/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep . && fail "$page.1 has formatting warnings"
done
"$root/deb/usr/bin/quillpost-look" --list | grep -qx page-one || fail "the packaged quillpost-look lists no page-one"
printf 'Q' | "$root/deb/usr/bin/quillpost" /0 >/dev/null || fail "the packaged quillpost did not end with status 0 on Q"

lint=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges')
echo "${lint:-lintian: no errors, no warnings}"
echo "$lint" | grep -q '^E:' && fail "lintian reports errors"

DESTDIR="$root/inst" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
installed=$(cd "$root/inst" && find . -type f | sort)
[ "$installed" = "$want" ] || fail "cmake --install lays out other files than the package:
$(diff <(echo "$want") <(echo "$installed"))"

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): files, man pages, lintian and install checked"
[ "$failures" -eq 0 ]
