#!/usr/bin/env bash
# Builds the release package with its one command and checks it: a partial build
# folder stops on one line, the files, the man pages, lintian (no error, no
# warning), the hardening of both programs, the units (systemd-analyze verify),
# the packaged programs, two builds giving the same bytes, and that
# `cmake --install` lays out the same files.
set -uo pipefail
src=$1
build=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset SOURCE_DATE_EPOCH  # the package takes the changelog's date

# A second build folder at another path, first built in part: cpack stops on one line naming what is missing.
again=$build-again
rm -rf "$again"
cmake -S "$src" -B "$again" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLPOST_TESTS=OFF >/dev/null || exit 1
cmake --build "$again" --target quillpost >/dev/null || { echo "FAIL: the release build of the reader failed"; exit 1; }
(cd "$again" && cpack -G DEB >cpack.log 2>&1) && fail "cpack made a package from a partial build folder"
grep -q '^quillpost: the build folder lacks .*quillpost-look.*: cmake --build .* --target package builds them$' \
  "$again/cpack.log" || fail "a partial build folder is not named on one line: $(cat "$again/cpack.log")"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLPOST_TESTS=OFF >/dev/null || exit 1
rm -f "$build"/*.deb "$again"/*.deb
cmake --build "$build" --target package >"$build/package.log" 2>&1 ||
  { cat "$build/package.log"; echo "FAIL: cmake --build --target package failed"; exit 1; }
version=$(sed -n 's/^project(quillpost VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb=$build/quillpost_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $deb; made: $(ls "$build"/*.deb 2>/dev/null)"; exit 1; }

# Reproducible: the other folder, built whole, makes the same bytes.
cmake --build "$again" --target package >"$again/package.log" 2>&1 || fail "the second package build failed"
cmp -s "$deb" "$again/$(basename "$deb")" ||
  fail "two builds of one commit differ: $(diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again/$(basename "$deb")") | head -5)"

want="./etc/logrotate.d/quillpost
./usr/bin/quillpost
./usr/bin/quillpost-look
./usr/lib/systemd/system/quillpost-telnet.socket
./usr/lib/systemd/system/quillpost-telnet@.service
./usr/share/doc/quillpost/README.Debian
./usr/share/doc/quillpost/changelog.gz
./usr/share/doc/quillpost/copyright
./usr/share/doc/quillpost/examples/inetd.conf
./usr/share/doc/quillpost/examples/inetd.conf.telnetd
./usr/share/doc/quillpost/examples/quillpost-door
./usr/share/doc/quillpost/examples/quillpost-door32
./usr/share/doc/quillpost/examples/quillpost-doorsys
./usr/share/doc/quillpost/examples/quillpost-telnet
./usr/share/doc/quillpost/examples/sshd_config
./usr/share/man/man1/quillpost-look.1.gz
./usr/share/man/man1/quillpost.1.gz"
while read -r site_file; do
  want+=$'\n'./usr/share/quillpost/web/${site_file##*/}
done < <(grep -v '^#' "$src/web/site-files.txt")
# The web bridge: the program, its service, its man page.
want+=$'\n'./usr/bin/quillpost-web$'\n'./usr/lib/systemd/system/quillpost-web.service
want+=$'\n'./usr/share/man/man1/quillpost-web.1.gz
want=$(sort <<<"$want")
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] || fail "the package's files differ from the expected:
$(diff <(echo "$want") <(echo "$got"))"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/logrotate.d/quillpost || fail "the logrotate file is no conffile"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/deb"
for gz in "$root"/deb/usr/share/man/man1/*.gz; do
  gzip -t "$gz" || fail "$gz is no gzip file"
  man -l "$gz" 2>&1 >/dev/null | grep . && fail "$(basename "$gz") has formatting warnings"
done
"$root/deb/usr/bin/quillpost-look" --list | grep -qx page-one || fail "the packaged quillpost-look lists no page-one"
printf 'Q' | "$root/deb/usr/bin/quillpost" /0 >/dev/null || fail "the packaged quillpost did not end with status 0 on Q"
grep -q '^exec env LANG=C TERM=ansi-bbs quillpost --dropfile "\$1/door32.sys"' \
  "$root/deb/usr/share/doc/quillpost/examples/quillpost-door" || fail "the door script example is not the man page's"

# Debian's hardening on every program: PIE, RELRO with BIND_NOW, the stack protector, FORTIFY.
for program in "$root"/deb/usr/bin/*; do
  name=$(basename "$program")
  elf=$(readelf -hldW --dyn-syms "$program")
  grep -q 'Type: *DYN' <<<"$elf" || fail "$name is no PIE"
  grep -q GNU_RELRO <<<"$elf" || fail "$name has no RELRO"
  grep -q 'FLAGS.*NOW' <<<"$elf" || fail "$name is not bound now"
  grep -q __stack_chk_fail <<<"$elf" || fail "$name has no stack protector"
  grep -q '__[a-z]*_chk@' <<<"$elf" || fail "$name is not fortified"
  grep -q 'Requesting program interpreter' <<<"$elf" || fail "$name is not linked dynamically"
done

lint=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges')
echo "${lint:-lintian: no errors, no warnings}"
echo "$lint" | grep -q '^[EW]:' && fail "lintian reports errors or warnings"

# The units as systemd reads them, with the programs where the package put them.
units=$root/units
mkdir -p "$units"
for unit in "$root"/deb/usr/lib/systemd/system/*; do
  sed "s|/usr/bin/|$root/deb/usr/bin/|g; s|/usr/share/quillpost/|$root/deb/usr/share/quillpost/|g" "$unit" \
    >"$units/$(basename "$unit")"
done
verify=$(cd "$units" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no ./*.socket ./*.service 2>&1)
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
grep -q '^Accept=yes' "$units/quillpost-telnet.socket" || fail "the socket unit does not accept each connection"
for service in "$units"/*.service; do
  for line in DynamicUser=yes ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes LogsDirectory=quillpost \
              StandardError=journal; do
    grep -qx "$line" "$service" || fail "$(basename "$service") lacks $line"
  done
done
[ -z "$(find "$root/deb" -path '*/systemd/system/*.wants*')" ] || fail "a unit is shipped enabled"

DESTDIR="$root/inst" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
installed=$(cd "$root/inst" && find . -type f | sort)
[ "$installed" = "$want" ] || fail "cmake --install lays out other files than the package:
$(diff <(echo "$want") <(echo "$installed"))"

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): files, man pages, lintian, hardening, units, reproducibility and install checked"
[ "$failures" -eq 0 ]
