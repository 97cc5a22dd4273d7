#!/usr/bin/env bash
# The Debian package from the build (CPack): its name, version and
# architecture; runtime dependencies found from the linked libraries, with
# no development package among them; the files under /usr with their modes;
# the packaged programs run.
#   package_test.sh BUILD_FOLDER
set -euo pipefail
build="${1:?usage: package_test.sh BUILD_FOLDER}"
out="$(mktemp -d /tmp/faderwerk-package-XXXXXX)"
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$out"/faderwerk_*.deb)
[ ${#debs[@]} = 1 ] || fail "expected one faderwerk_*.deb, found: ${debs[*]:-none}"
deb="${debs[0]}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "faderwerk_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = faderwerk ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# The package names alone, one a line (versions and alternatives apart).
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
for lib in libfltk1.3 libsndfile1 libasound2 libc6 libstdc++6; do
  echo "$names" | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
done
if echo "$names" | grep -qE -- '-dev$'; then
  fail "a development package among the dependencies: $depends"
fi
field Recommends | grep -qw sox || fail "Recommends lacks sox (for make-demo)"

# The files, under /usr.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort -k2)
expected="-rwxr-xr-x ./usr/bin/faderwerk
-rwxr-xr-x ./usr/bin/sonbus
-rw-r--r-- ./usr/share/applications/org.faderwerk.Faderwerk.desktop
-rw-r--r-- ./usr/share/doc/faderwerk/changelog.gz
-rwxr-xr-x ./usr/share/faderwerk/make-demo
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/faderwerk.svg
-rw-r--r-- ./usr/share/man/man1/faderwerk.1.gz
-rw-r--r-- ./usr/share/man/man1/sonbus.1.gz
-rw-r--r-- ./usr/share/metainfo/org.faderwerk.Faderwerk.metainfo.xml"
[ "$files" = "$expected" ] || fail "packaged files:
$files
expected:
$expected"

# lintian finds no error but the missing copyright file: the licence is the
# owner's to choose (README, Install).
if command -v lintian >/dev/null; then
  lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
  errors=$(grep -E '^E: ' <<<"$lintian_out" | grep -v ' no-copyright-file' || true)
  [ -z "$errors" ] || fail "lintian errors:
$errors"
  # a native package's change log under its own name
  ! grep -q 'wrong-name-for-changelog' <<<"$lintian_out" || fail "lintian: $lintian_out"
  echo "$lintian_out"
else
  fail "lintian is not installed (scripts/setup.sh installs it)"
fi
field Maintainer | grep -qE '^[^<]+ <[^@ ]+@[^> ]+>$' || fail "Maintainer without an address: $(field Maintainer)"

# Unpacked, the programs run.
dpkg-deb -x "$deb" "$out/root"
[ "$("$out/root/usr/bin/faderwerk" --version)" = "faderwerk $version" ] || fail "faderwerk --version"
[ "$("$out/root/usr/bin/sonbus" --version)" = "sonbus $version" ] || fail "sonbus --version"
echo "ok"
