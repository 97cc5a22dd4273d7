#!/usr/bin/env bash
# Every window's own "Mix" button, clicked with the mouse, runs the one Mix
# command: the project files are written and the engine runs once per click
# (the Faders, Effects and Preferences windows).
source "$(dirname "$0")/../support/window_lib.sh"

# A stand-in engine that counts its runs, named as the engine folder in the
# project the program recalls at start.
engine="$WORK/engine"
mkdir -p "$engine"
cat >"$engine/sonbus" <<SCRIPT
#!/bin/sh
echo run >> '$engine/runs.log'
exit 0
SCRIPT
chmod +x "$engine/sonbus"
printf 'path\t%s\nend\n' "$engine" >"$WORK/prefs.txt"

runs() { engine_runs "$engine/runs.log"; }
wait_runs() { wait_engine_runs "$engine/runs.log" "$1"; }

start_app
keys_to "$CONTROL" "ctrl+f"
FADERS=$(wait_visible "Faders")
click_at "$FADERS" 539 39          # the Faders window's "Mix"
wait_runs 1
[ -f "$WORK/faders.txt" ] || fail "Mix from the Faders window wrote no faders.txt"

keys_to "$CONTROL" "ctrl+e"
EFFECTS=$(wait_visible "Effects")
click_at "$EFFECTS" 311 70         # the Effects window's "Mix"
wait_runs 2

keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")
click_at "$PREFS" 66 330           # the Preferences window's "Mix"
wait_runs 3
[ "$(runs)" = 3 ] || fail "three clicks ran the engine $(runs) times"
grep -qxF "$(printf 'path\t%s' "$engine")" "$WORK/prefs.txt" || fail "prefs.txt lost the engine folder: $(cat "$WORK/prefs.txt")"
echo "ok"
