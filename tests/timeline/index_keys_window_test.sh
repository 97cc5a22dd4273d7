#!/usr/bin/env bash
# Keys that step through the time indices in time, in the Faders window
# and in the Timeline, whatever field has the keyboard: Home and End go to
# the first and last index in time (where no field is being edited: in one
# they move its cursor), Page Up / Page Down and [ / ] to the one before
# and after (seen as the yellow line of the selected index in the
# Timeline). A name field keeps [ and ] as characters. With the mouse over
# the plot, L reaches it although the Device field has the keyboard.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/gesture_lib.sh"
command -v import >/dev/null || { echo "no ImageMagick import: skipped"; exit 77; }

# Four indices, not in time order in the table: 10, 2, 6 and 14 s.
cat >"$WORK/faders.txt" <<DOC
Index Keys

t${tab}0${tab}10.000${tab}0

t${tab}0${tab}2.000${tab}0

t${tab}0${tab}6.000${tab}0

t${tab}0${tab}14.000${tab}0

end
DOC
END=16

pixel() {
  import -window "$TIMELINE" -crop "1x1+$1+$2" +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
# Waits until the selected index's yellow line stands at T seconds.
selected_at() {
  local x
  x=$(x_of "$1")
  for _ in $(seq 30); do
    [ "$(pixel "$x" 300)" = "#FFD640" ] || [ "$(pixel $((x + 1)) 300)" = "#FFD640" ] && return 0
    sleep 0.1
  done
  fail "after $2 the selected index is not the one at $1 s"
}

start_app
show_timeline
selected_at 10 "the start"

# The Faders window with the keyboard on its "Active" button: Home, End.
click_at "$FADERS" 140 90
click_at "$FADERS" 140 90  # (twice: the index stays active)
press_keys Home
selected_at 2 "Home in the Faders window"
press_keys End
selected_at 14 "End"
# In the cue name field, which keeps Home and End, while typing there.
click_at "$FADERS" 260 90
type_text "cue"
press_keys Home
selected_at 14 "Home in the cue name field"
press_keys Prior
selected_at 10 "Page Up in the cue name field"
# [ and ] in a number field: the time index's own.
click_at "$FADERS" 40 92
press_keys bracketleft
selected_at 6 "["
press_keys Next
selected_at 10 "Page Down"
press_keys bracketright
selected_at 14 "]"
press_keys bracketright
selected_at 14 "] at the last index"

# A name field keeps [ and ] as characters.
click_at "$FADERS" 190 186
press_keys ctrl+a
type_text "kick[1]"
press_keys Tab
selected_at 14 "[ typed into a name"

# The Timeline with the keyboard in its plot.
keys_to "$TIMELINE" Home
selected_at 2 "Home in the Timeline"
keys_to "$TIMELINE" Next Next
selected_at 10 "Page Down twice in the Timeline"
keys_to "$TIMELINE" bracketleft
selected_at 6 "[ in the Timeline"

# L over the plot with the Device field holding the keyboard.
before=$(pixel 50 50)
click_at "$TIMELINE" 430 14
xdotool mousemove --window "$TIMELINE" 400 250
sleep 0.3
press_keys l
for _ in $(seq 30); do [ "$(pixel 50 50)" != "$before" ] && break; sleep 0.1; done
[ "$(pixel 50 50)" != "$before" ] || fail "L over the plot did not reach it from the Device field"

keys_to "$CONTROL" ctrl+s
wait_file tracks.txt
grep -q '^1 kick\[1\] ' "$WORK/tracks.txt" || fail "the name typed with brackets: $(head -1 "$WORK/tracks.txt")"
grep -q '^v' "$WORK/faders.txt" && fail "a key made a point: $(grep '^v' "$WORK/faders.txt")"
echo "ok"
