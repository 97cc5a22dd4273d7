#!/usr/bin/env bash
# The program's shortcuts pressed with the focus inside text and number
# fields, as people use them: a Path typed into the Preferences window and
# Ctrl+M pressed without leaving the field mixes once with that path (no
# carriage return, no trailing blank); the same from a channel name field
# of the Faders window; Show/Hide keys and Ctrl+S from inside fields of
# windows other than the control window; Ctrl+Q from inside a field quits.
source "$(dirname "$0")/../support/window_lib.sh"

# A stand-in engine that counts its runs and keeps the files it was given.
engine="$WORK/eng"
mkdir -p "$engine"
cat >"$engine/sonbus" <<SCRIPT
#!/bin/sh
echo run >> '$engine/runs.log'
cp prefs.txt '$engine/seen-prefs.txt'
cp tracks.txt '$engine/seen-tracks.txt'
exit 0
SCRIPT
chmod +x "$engine/sonbus"
runs() { if [ -f "$engine/runs.log" ]; then wc -l <"$engine/runs.log"; else echo 0; fi; }
wait_runs() {
  for _ in $(seq 100); do
    [ "$(runs)" -ge "$1" ] && { sleep 0.5; return 0; }
    sleep 0.1
  done
  fail "the engine did not run $1 time(s)"
}

start_app
keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")

# The path typed key by key, then Ctrl+M with the focus still in the field
# and the typing not yet committed.
click_at "$PREFS" 100 149
type_text "$engine/"
press_keys "ctrl+m"
wait_runs 1
[ "$(runs)" = 1 ] || fail "the engine ran $(runs) times"
grep -qxF "$(printf 'path\t%s/' "$engine")" "$engine/seen-prefs.txt" \
  || fail "prefs.txt path: $(grep '^path' "$engine/seen-prefs.txt" | od -c | head -5)"
# The field holds no control character: a second Ctrl+M mixes again with
# the same path.
press_keys "ctrl+m"
wait_runs 2
grep -qxF "$(printf 'path\t%s/' "$engine")" "$WORK/prefs.txt" || fail "path changed by a second Ctrl+M"

# Ctrl+Shift+P from inside the field hides the Preferences window.
click_at "$PREFS" 100 149
press_keys "ctrl+shift+p"
wait_hidden "Preferences"

# A channel name typed into the Faders window, Ctrl+M inside the field
# (the channel is muted: the first mix named it "----" and muted it, which
# its strip shows; the new name replaces the placeholder).
FADERS=$(show_aside f "Faders")
click_at "$FADERS" 190 186
press_keys "ctrl+a"
type_text "kick.wav"
press_keys "ctrl+m"
wait_runs 3
[ "$(runs)" = 3 ] || fail "the engine ran $(runs) times"
grep -qxF "1 kick.wav off" "$engine/seen-tracks.txt" \
  || fail "tracks.txt: $(head -2 "$engine/seen-tracks.txt" | od -c | head -5)"

# In the cue name field Ctrl+Z takes back the field's own typing. Then,
# from inside the field, Ctrl+S (a menu shortcut of the control window)
# stores the typed cue name with everything else, and Ctrl+E shows the
# Effects window. Keys are pressed without moving the focus first, so the
# typing is still uncommitted when the shortcut comes.
click_at "$FADERS" 270 90
type_text "verse"
press_keys "ctrl+z"
type_text "chorus"
rm -f "$WORK/faders.txt"
press_keys "ctrl+s"
wait_file faders.txt
grep -qxF "$(printf 'cue\tchorus')" "$WORK/faders.txt" || fail "cue name not stored by Ctrl+S: $(grep cue "$WORK/faders.txt")"
press_keys "ctrl+e"
wait_visible "Effects" >/dev/null

# From inside a number field (a pan), Ctrl+T shows the Timeline window (a
# shortcut handled outside every window) and Ctrl+Shift+F hides the Faders
# window.
click_at "$FADERS" 567 186
type_text "2"
press_keys "ctrl+t"
wait_visible "Timeline" >/dev/null
click_at "$FADERS" 567 186
press_keys "ctrl+shift+f"
wait_hidden "Faders"

# Ctrl+Q from inside a field of the Preferences window ends the program.
keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")
click_at "$PREFS" 100 193
type_text "play"
press_keys "ctrl+q"
# The typing was committed first, so the question about it comes up.
QUESTION=$(wait_visible "Unstored changes")
keys_to "$QUESTION" Tab Tab space
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
[ "$(runs)" = 3 ] || fail "the engine ran $(runs) times"
echo "ok"
