#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR: exactly the files a user needs,
# with the right modes; the desktop entry and the AppStream metadata pass
# their validators; both manual pages render without a warning; the icon is
# SVG that renders; the installed demo maker and engine render the demo.
#   install_files_test.sh BUILD_FOLDER
set -euo pipefail
build="${1:?usage: install_files_test.sh BUILD_FOLDER}"
dest="$(mktemp -d /tmp/faderwerk-install-XXXXXX)"
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr/local >"$dest.log" 2>&1 ||
  { cat "$dest.log" >&2; rm -f "$dest.log"; fail "cmake --install failed"; }
rm -f "$dest.log"
root="$dest/usr/local"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"

# Every installed file, and nothing else, with its mode.
expected="755 bin/faderwerk
755 bin/sonbus
644 share/applications/org.faderwerk.Faderwerk.desktop
644 share/doc/faderwerk/changelog.gz
755 share/faderwerk/make-demo
644 share/icons/hicolor/scalable/apps/faderwerk.svg
644 share/man/man1/faderwerk.1.gz
644 share/man/man1/sonbus.1.gz
644 share/metainfo/org.faderwerk.Faderwerk.metainfo.xml"
[ -z "$(find "$dest" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside usr/: $(ls "$dest")"
[ "$(find "$dest/usr" -mindepth 1 -maxdepth 1)" = "$dest/usr/local" ] || fail "files outside usr/local/"
actual=$(cd "$root" && find . ! -type d -printf '%m %P\n' | sort -k2)
[ "$actual" = "$expected" ] || fail "installed files:
$actual
expected:
$expected"

# The programs run from there and know their version; no display needed.
[ "$("$root/bin/faderwerk" --version)" = "faderwerk $version" ] || fail "faderwerk --version"
[ "$("$root/bin/sonbus" --version)" = "sonbus $version" ] || fail "sonbus --version"
"$root/bin/faderwerk" --help | grep -q '^Usage: faderwerk' || fail "faderwerk --help"

# Desktop entry: valid, starts the installed program with a folder, shows
# the installed icon, and the metadata names it.
desktop="$root/share/applications/org.faderwerk.Faderwerk.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=faderwerk %f' "$desktop" || fail "Exec line"
grep -qx 'Icon=faderwerk' "$desktop" || fail "Icon line"
grep -qx 'Categories=Audio;AudioVideo;' "$desktop" || fail "Categories line"
# The windows carry this class (a desktop ties them to the entry by it); the
# program does not complete startup notification, so the entry claims none.
grep -qx 'StartupWMClass=faderwerk' "$desktop" || fail "StartupWMClass line"
grep -q '^StartupNotify=true' "$desktop" && fail "the entry claims startup notification"
metainfo="$root/share/metainfo/org.faderwerk.Faderwerk.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q '<launchable type="desktop-id">org.faderwerk.Faderwerk.desktop</launchable>' "$metainfo" ||
  fail "the metadata does not launch the desktop entry"
grep -q '<id>org.faderwerk.Faderwerk</id>' "$metainfo" || fail "metadata id"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata lacks release $version"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
grep -q '<url type="homepage">https://' "$metainfo" || fail "the metadata has no homepage"
grep -q '<developer_name>.' "$metainfo" || fail "the metadata names no developer"
# The release's date is the change log's.
stamp=$(gzip -dc "$root/share/doc/faderwerk/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -1)
released=$(date -u -d "$stamp" +%Y-%m-%d) || fail "change log date '$stamp'"
grep -q "<release version=\"$version\" date=\"$released\"/>" "$metainfo" ||
  fail "the metadata's release date is not the change log's ($released)"

# Icon: an SVG document that renders.
icon="$root/share/icons/hicolor/scalable/apps/faderwerk.svg"
head -c 200 "$icon" | grep -q '<?xml' || fail "icon is not XML"
grep -q '<svg ' "$icon" || fail "icon is not SVG"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -w 64 -h 64 "$icon" -o "$dest/icon.png" || fail "the icon does not render"
  [ -s "$dest/icon.png" ] || fail "the icon rendered empty"
  rm -f "$dest/icon.png"
fi

# Manual pages: render with man and groff, without a single warning, and
# man finds them by name under the installed tree.
for page in faderwerk sonbus; do
  file="$root/share/man/man1/$page.1.gz"
  out=$(MANWIDTH=80 man --warnings=w -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1"
  [ -z "$out" ] || fail "man -l $page.1: $out"
  # Without a UTF-8 locale too (a bare system's root shell): no character
  # the ASCII output lacks.
  out=$(LC_ALL=C LANG=C MANWIDTH=80 man --warnings=w -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1 (C locale)"
  [ -z "$out" ] || fail "man -l $page.1 in the C locale: $out"
  out=$(zcat "$file" | groff -ww -man -z -Tutf8 2>&1) || fail "groff $page.1"
  [ -z "$out" ] || fail "groff -ww $page.1: $out"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^EXIT STATUS" || fail "$page.1 has no exit statuses"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^EXAMPLES" || fail "$page.1 has no examples"
  [ "$(MANPATH="$root/share/man" man -w "$page")" = "$file" ] || fail "man -w $page"
  # Every option the program's own help lists is in its page.
  text=$(MANWIDTH=200 man -l "$file" 2>/dev/null)
  for opt in $("$root/bin/$page" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$opt" <<<"$text" || fail "$page.1 does not describe $opt"
  done
done

# The demo from the installed copy alone: make-demo, then the installed
# engine renders it.
if command -v sox >/dev/null; then
  "$root/share/faderwerk/make-demo" "$dest/demo" >/dev/null || fail "make-demo"
  (cd "$dest/demo" && "$root/bin/sonbus" -q >"$dest/summary.txt") || fail "sonbus on the demo"
  [ -s "$dest/demo/Demo-Mix.wav" ] || fail "the demo mix was not written"
fi
echo "ok"
