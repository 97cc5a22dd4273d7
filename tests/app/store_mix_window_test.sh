#!/usr/bin/env bash
# Store All and Mix in the real windows: Ctrl+S in an empty folder writes the
# default project files byte for byte; with the engine folder typed into the
# Preferences window, Ctrl+M writes the files and runs the engine once, with
# no arguments, in the project folder (from the control window and from the
# Preferences window's own Mix button).
source "$(dirname "$0")/../support/window_lib.sh"

start_app
keys_to "$CONTROL" "ctrl+s"
wait_file prefs.txt
wait_file tracks.txt

expected_prefs=$(printf 'pre\toff\nstart\t0.000\t0.000\t0\nlength\t0.000\npan\t3.0\noutbits\t24\ndither\t1\ncolor\t97\nend\nX')
actual_prefs=$(cat "$WORK/prefs.txt"; printf X)
[ "$actual_prefs" = "$expected_prefs" ] || fail "prefs.txt differs: $(od -c "$WORK/prefs.txt" | head -20)"
[ "$(stat -c %s "$WORK/prefs.txt")" = 82 ] || fail "prefs.txt is not 82 bytes"
[ "$(cat "$WORK/tracks.txt"; printf X)" = "$(printf '1 ---- off\nend\nX')" ] || fail "tracks.txt differs: $(cat "$WORK/tracks.txt")"
# The default mix document: the writer's golden default under the default
# mix name (checked when the mix document writer is built in).
golden="${FADERWERK_TESTS:-}/fixtures/document/defaults.out.txt"
if [ -e "$WORK/faders.txt" ] && [ -f "$golden" ]; then
  expected_faders=$( (echo "mixFilename"; tail -n +2 "$golden"); printf X)
  [ "$(cat "$WORK/faders.txt"; printf X)" = "$expected_faders" ] || fail "faders.txt differs: $(head -3 "$WORK/faders.txt")"
fi

# A stand-in engine that records where and how it was started.
engine="$WORK/engine dir"
mkdir -p "$engine"
cat >"$engine/sonbus" <<SCRIPT
#!/bin/sh
echo "\$(pwd) \$*" >> '$engine/runs.log'
cp prefs.txt '$engine/seen-prefs.txt'
exit 0
SCRIPT
chmod +x "$engine/sonbus"

keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")
click_at "$PREFS" 100 149          # the "Path to Sonbus" field
type_text "$engine"
keys_to "$PREFS" "Tab"             # leaving the field stores it

runs() { engine_runs "$engine/runs.log"; }
wait_runs() { wait_engine_runs "$engine/runs.log" "$1"; }

keys_to "$CONTROL" "ctrl+m"
wait_runs 1
[ "$(runs)" = 1 ] || fail "the engine ran $(runs) times"
[ "$(sed -n 1p "$engine/runs.log")" = "$WORK --facts 3 --no-play" ] || fail "engine run: $(cat "$engine/runs.log")"
grep -qxF "$(printf 'path\t%s' "$engine")" "$engine/seen-prefs.txt" || fail "the engine did not find the new prefs.txt"

keys_to "$PREFS" "ctrl+m"
wait_runs 2
[ "$(runs)" = 2 ] || fail "the engine ran $(runs) times"
[ "$(sed -n 2p "$engine/runs.log")" = "$WORK --facts 3 --no-play" ] || fail "engine run: $(cat "$engine/runs.log")"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
