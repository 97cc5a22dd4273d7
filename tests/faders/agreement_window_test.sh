#!/usr/bin/env bash
# What the Faders window shows is what is stored, typed key by key as people
# type: "010" into a pan is ten; 20 into a level is refused and the field
# shows the kept level; 0.5 minutes is refused; the muted last channel stays
# in tracks.txt through Ctrl+S and a restart; Up and Down step a spinner;
# an arrow held for 2 s is one undo step; bank 13 edits channel 127.
source "$(dirname "$0")/../support/window_lib.sh"

start_app
FADERS=$(show_aside f "Faders")

# Strip k stands at y = 177 + 30 (k - 1): mute at x 64, name at 190, auto
# at 292, level text at 336 with its arrows at x 365 (up: the top half),
# pan at 567.
row() { echo $((177 + 30 * ($1 - 1))); }
# A click in the Faders window that also gives it the keyboard, as a window
# manager does (the test display has none).
click_at_faders() {
  xdotool windowfocus --sync "$FADERS" 2>/dev/null || xdotool windowfocus "$FADERS"
  click_at "$FADERS" "$1" "$2"
}
clear_field() { press_keys End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace; }
type_into() {  # x y text: replaces a field's text and commits it with Enter
  click_at_faders "$1" "$2"
  clear_field
  type_text "$3"
  press_keys Return
}
store_all() {
  rm -f "$WORK/faders.txt" "$WORK/tracks.txt"
  keys_to "$FADERS" "ctrl+s"
  wait_file faders.txt
  wait_file tracks.txt
}
has_line() {  # file line: the file holds the line exactly
  grep -qxF "$2" "$WORK/$1" || fail "$1 lacks '$2': $(cat "$WORK/$1")"
}
R1=$(row 1)
R2=$(row 2)

# Two named channels; the last one muted.
click_at_faders 190 $((R1 + 9))
type_text "a.wav"
click_at_faders 190 $((R2 + 9))
type_text "b.wav"
click_at_faders 64 $((R2 + 10))
# "010" into the pan of channel 1.
type_into 567 $((R1 + 9)) "010"
# Channel 2 gets a point; 20 dB typed there is refused, and its field shows
# the kept 0.0 again: "5" typed after its text gives 0.05, stored as such
# (a field still holding "20" would give 205, refused again).
click_at_faders 292 $((R2 + 10))
type_into 336 $((R2 + 10)) "20"
click_at_faders 336 $((R2 + 10))
press_keys End 5 Return
# Time index 2, active, 0.5 typed into its minutes: refused, the field
# shows 0 again, so a 3 typed after it gives minutes 3.
type_into 40 92 "2"
click_at_faders 143 90
type_into 419 90 "0.5"
click_at_faders 419 90
press_keys End 3 Return

store_all
has_line tracks.txt "2 b.wav off"
has_line faders.txt "$(printf 'p\t1\t10')"
has_line faders.txt "$(printf 'v\t2\t0.05')"
has_line faders.txt "$(printf 't\t3\t0.000\t0')"
cp "$WORK/faders.txt" "$WORK/faders.before"
cp "$WORK/tracks.txt" "$WORK/tracks.before"

# A restart recalls the project, the muted channel with it: the next store
# writes the same files.
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
start_app
FADERS=$(show_aside f "Faders")
store_all
diff -u "$WORK/tracks.before" "$WORK/tracks.txt" >&2 || fail "tracks.txt changed over a restart"
diff -u "$WORK/faders.before" "$WORK/faders.txt" >&2 || fail "faders.txt changed over a restart"

# Up and Down in the level field of channel 2 (time index 1): three steps
# up from 0.05 and one down.
type_into 40 92 "1"
click_at_faders 336 $((R2 + 10))
press_keys Up Up Up Down
store_all
has_line faders.txt "$(printf 'v\t2\t0.20')"

# The up arrow held for 2 s repeats many times; one Ctrl+Z takes it all
# back.
xdotool mousemove --window "$FADERS" 365 $((R2 + 4)) mousedown 1
sleep 2
xdotool mouseup 1
sleep 0.3
store_all
grep -qxF "$(printf 'v\t2\t0.20')" "$WORK/faders.txt" && fail "holding the arrow changed nothing"
keys_to "$FADERS" "ctrl+z"
store_all
has_line faders.txt "$(printf 'v\t2\t0.20')"

# Bank 13: strip 7 is channel 127.
R7=$(row 7)
type_into 40 144 "13"
click_at_faders 190 $((R7 + 9))
type_text "last.wav"
click_at_faders 292 $((R7 + 10))
type_into 336 $((R7 + 10)) "-6"
store_all
has_line faders.txt "$(printf 'v\t127\t-6.00')"
has_line tracks.txt "127 last.wav +"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
