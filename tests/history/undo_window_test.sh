#!/usr/bin/env bash
# Undo and redo in the real windows, and the question before quitting with
# unstored changes. Strip 1's "auto" toggle is clicked and a level typed key
# by key; Ctrl+Z (control window) takes the level back, Ctrl+Z (Effects
# window) the toggle, so that "Store Faders / Effects" writes the default
# document; Ctrl+Shift+Z and Ctrl+Y bring both back. Ctrl+Q after an
# unstored edit asks: Escape and "Cancel" keep the program running, "Quit
# without storing" ends it with status 0 and the files as they were. In a
# second run, closing the control window asks the same, and "Store All"
# (Return) stores the three files, then quits.
source "$(dirname "$0")/../support/window_lib.sh"
GOLDEN="$(cd "$(dirname "$0")/../fixtures/document" && pwd)/defaults.out.txt"

alive() { kill -0 "$APP_PID" 2>/dev/null || fail "the program ended: $*"; }

# "Store Faders / Effects" into a fresh faders.txt.
store_faders() {
  rm -f "$WORK/faders.txt"
  store_item 1
  wait_file faders.txt
}
# The level line of channel 1 (at time index 1, the only active index).
level_line() { grep $'^v\t1\t' "$WORK/faders.txt" || true; }

start_app
FADERS=$(show_aside f "Faders")

# "auto" of strip 1, then its level: the text selected and -6 typed.
click_at "$FADERS" 292 187
click_at "$FADERS" 335 187
keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace BackSpace
keys_to "$FADERS" minus 6 Return
store_faders
[ "$(level_line)" = $'v\t1\t-6.00' ] || fail "the level was not stored: '$(level_line)'"

keys_to "$CONTROL" "ctrl+z"
store_faders
[ "$(level_line)" = $'v\t1\t0.00' ] || fail "Ctrl+Z left the level line '$(level_line)'"

EFFECTS=$(show_aside e "Effects")
keys_to "$EFFECTS" "ctrl+z"
store_faders
expected=$( (echo "mixFilename"; tail -n +2 "$GOLDEN"); printf X)
[ "$(cat "$WORK/faders.txt"; printf X)" = "$expected" ] \
  || fail "after two undos faders.txt is not the default document: $(diff <(printf %s "$expected") "$WORK/faders.txt")"

keys_to "$EFFECTS" "ctrl+shift+z"
store_faders
[ "$(level_line)" = $'v\t1\t0.00' ] || fail "Ctrl+Shift+Z did not bring the point back: '$(level_line)'"
keys_to "$CONTROL" "ctrl+y"
store_faders
[ "$(level_line)" = $'v\t1\t-6.00' ] || fail "Ctrl+Y did not bring the level back: '$(level_line)'"

# Unstored: "auto" of strip 2 (the Effects window put away first: it stands
# over the Faders window).
keys_to "$CONTROL" "ctrl+shift+e"
wait_hidden "Effects"
click_at "$FADERS" 292 217
before=$(md5sum "$WORK/faders.txt")
answer_quit Escape
wait_hidden "Unstored changes"
sleep 0.3
alive "after Escape"
answer_quit Tab space
wait_hidden "Unstored changes"
sleep 0.3
alive "after Cancel"
quit_without_storing
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
[ "$(md5sum "$WORK/faders.txt")" = "$before" ] || fail "faders.txt changed on quitting"
[ ! -e "$WORK/tracks.txt" ] && [ ! -e "$WORK/prefs.txt" ] || fail "quitting without storing wrote files"

# Closing the control window asks too; "Store All" writes the three files,
# then the program ends.
start_app
FADERS=$(show_aside f "Faders")
click_at "$FADERS" 292 247
close_window "$CONTROL"
QUESTION=$(wait_visible "Unstored changes")
keys_to "$QUESTION" Return
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after Store All"
[ -e "$WORK/tracks.txt" ] && [ -e "$WORK/prefs.txt" ] || fail "Store All did not write the files"
grep -q $'^v\t3\t0.00' "$WORK/faders.txt" || fail "Store All did not store channel 3's point"
echo "ok"
