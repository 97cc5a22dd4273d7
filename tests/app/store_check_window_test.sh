#!/usr/bin/env bash
# Store All, Mix, Quit's "Store All" and Ctrl+O decide for every project file
# before they write any. With edits in all three files and faders.txt
# changed by another program (the same length, its time set back as
# `touch -r` does), each asks "File changed on disk" before anything is
# written: Cancel and "Recall it first" leave every file byte for byte as it
# was, and stop the Quit or the Open that asked; after "Recall it first"
# Ctrl+Z gives the edits back; "Overwrite" writes all three.
source "$(dirname "$0")/../support/window_lib.sh"

FILES="prefs tracks faders"
snapshot() { for f in $FILES; do cp "$WORK/$f.txt" "$WORK/$f.$1"; done; }
unchanged_since() {
  for f in $FILES; do
    cmp -s "$WORK/$f.txt" "$WORK/$f.$1" || fail "$2: $f.txt changed: $(diff "$WORK/$f.$1" "$WORK/$f.txt")"
  done
}
# Another program edits faders.txt: its first line, the same length, and
# puts its modification time back.
other_program_edits() {
  touch -r "$WORK/faders.txt" "$WORK/stamp"
  sed -i "1s/.*/$1/" "$WORK/faders.txt"
  touch -r "$WORK/stamp" "$WORK/faders.txt"
}
set_mix_name() {
  click_at "$FADERS" 80 41
  keys_to "$FADERS" "ctrl+a"
  type_text "$1"
  keys_to "$FADERS" "Tab"
}
# Answers the question about faders.txt with keys.
answer_changed() {
  local q
  q=$(wait_visible "File changed on disk")
  keys_to "$q" "$@"
  wait_hidden "File changed on disk"
  sleep 0.3
}
wait_first_line() {
  for _ in $(seq 50); do
    [ "$(head -1 "$WORK/faders.txt")" = "$1" ] && return 0
    sleep 0.1
  done
  fail "faders.txt starts with '$(head -1 "$WORK/faders.txt")', not '$1'"
}

# A project stored by the program.
start_app
FADERS=$(show_aside f "Faders")
set_mix_name "first"
keys_to "$CONTROL" "ctrl+s"
wait_file faders.txt
wait_first_line "first"

# Edits in all three files: the mix name, a track name, the preview mode.
set_mix_name "edited"
click_at "$FADERS" 190 186
keys_to "$FADERS" "ctrl+a"
type_text "kick.wav"
keys_to "$FADERS" "Tab"
PREFS=$(show_aside p "Preferences")
click_at "$PREFS" 66 33            # "Preview Mode On"
# Out of the Faders window's way.
xdotool windowmove --sync "$PREFS" 0 560 2>/dev/null || xdotool windowmove "$PREFS" 0 560
sleep 0.3
other_program_edits "FIRST"
snapshot before

# Store All and Mix, cancelled: not half a store (prefs.txt and tracks.txt
# are not written either).
keys_to "$CONTROL" "ctrl+s"
answer_changed Escape
unchanged_since before "Store All, Cancel"
keys_to "$CONTROL" "ctrl+m"
answer_changed Escape
unchanged_since before "Mix, Cancel"

# Quit, "Store All", "Recall it first": the program stays, no file is
# written, and Ctrl+Z gives the edits back.
answer_quit Return
answer_changed Return
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after Recall it first"
unchanged_since before "Quit, Recall it first"
keys_to "$CONTROL" "ctrl+z"
keys_to "$CONTROL" "ctrl+s"
sleep 0.5
is_visible "File changed on disk" && fail "asked again after the recall"
wait_first_line "edited"
grep -q "^1 kick.wav " "$WORK/tracks.txt" || fail "the track name was lost: $(cat "$WORK/tracks.txt")"
grep -qxF "$(printf 'pre\ton')" "$WORK/prefs.txt" || fail "the preview mode was lost: $(cat "$WORK/prefs.txt")"

# Ctrl+O, "Store All", Cancel: no folder chooser, every file as it was.
set_mix_name "again"
other_program_edits "EDITED"
snapshot open
keys_to "$CONTROL" "ctrl+o"
QUESTION=$(wait_visible "Unstored changes")
keys_to "$QUESTION" Return        # "Store All"
answer_changed Escape
sleep 0.5
is_visible "Open Project Folder" && fail "the folder chooser opened after Cancel"
unchanged_since open "Ctrl+O, Cancel"

# Quit, "Store All", "Overwrite": every file written, then the program ends.
answer_quit Return
answer_changed Tab Tab space      # "Overwrite"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
[ "$(head -1 "$WORK/faders.txt")" = "again" ] || fail "Overwrite did not store: $(head -1 "$WORK/faders.txt")"
echo "ok"
