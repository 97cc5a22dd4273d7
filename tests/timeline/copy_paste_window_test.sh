#!/usr/bin/env bash
# Points selected, copied, cut and pasted in the Timeline, each gesture
# checked in the stored faders.txt, in the engine's render, and undone by
# one Ctrl+Z to the bytes stored before it: a rubber band takes channel 1's
# points at 4 and 8 s, Ctrl+C copies them, Ctrl+V with the mouse on channel
# 2's curve at 10 s pastes them there (one step, "paste 2 points to channel
# 2"); Ctrl+X cuts a clicked point; with a locate marker set in the ruler,
# Ctrl+V pastes at the marker instead of the mouse.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/gesture_lib.sh"

# Channel 1 (silent) at -6, -20 from 4 s, -12 from 8 s; channel 2 (a DC
# track) at -6 dB throughout. The axis ends at 22 s.
cat >"$WORK/faders.txt" <<DOC
Copy Paste

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00
v${tab}2${tab}-6.00

t${tab}0${tab}4.000${tab}0
v${tab}1${tab}-20.00

t${tab}0${tab}8.000${tab}0
v${tab}1${tab}-12.00

t${tab}0${tab}20.000${tab}0

end
DOC
dc_track quiet.wav 16 0
dc_track dc.wav 16 0.5
printf '1 quiet.wav +\n2 dc.wav +\nend\n' >"$WORK/tracks.txt"
END=22

start_app
show_timeline
store_as before.txt

# A rubber band around channel 1's points at 4 and 8 s (and none else).
drag "$TIMELINE" "$(x_of 3)" "$(y_of -2)" "$(x_of 9)" "$(y_of -26)"
keys_to "$TIMELINE" ctrl+c
[ "$(status_text)" = "Copied 2 points" ] || fail "after Ctrl+C the status line says '$(status_text)'"
xdotool mousemove --window "$TIMELINE" "$(x_of 10)" "$(y_of -6)"
sleep 0.3
keys_to "$TIMELINE" ctrl+v
store_as pasted.txt
[ "$(points_of 2 "$WORK/pasted.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 10.000 -20.00 14.000 -12.00 " ] ||
  fail "after the paste channel 2 has: $(points_of 2 "$WORK/pasted.txt")"
[ "$(points_of 1 "$WORK/pasted.txt")" = "$(points_of 1 "$WORK/before.txt")" ] || fail "channel 1 changed"
render
expect_level 10.2 13.8 1 3.8 -14.0
expect_level 14.2 15.8 1 3.8 -6.0
undo_restores before.txt "paste 2 points to channel 2"

# Cut: a click on channel 1's point at 4 s, Ctrl+X.
click_at "$TIMELINE" "$(x_of 4)" "$(y_of -20)"
keys_to "$TIMELINE" ctrl+x
store_as cut.txt
[ "$(points_of 1 "$WORK/cut.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 8.000 -12.00 " ] ||
  fail "after Ctrl+X channel 1 has: $(points_of 1 "$WORK/cut.txt")"
undo_restores before.txt "cut level point of channel 1"

# At the locate marker: a click in the ruler at 6 s, the mouse on channel
# 2's curve at 12 s, Ctrl+V pastes the cut point at 6 s.
click_at "$TIMELINE" "$(x_of 6)" 390
xdotool mousemove --window "$TIMELINE" "$(x_of 12)" "$(y_of -6)"
sleep 0.3
keys_to "$TIMELINE" ctrl+v
store_as marker.txt
[ "$(points_of 2 "$WORK/marker.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 6.000 -20.00 " ] ||
  fail "pasted at the marker, channel 2 has: $(points_of 2 "$WORK/marker.txt")"
render
expect_level 6.2 15.8 1 3.8 -14.0
undo_restores before.txt "paste 1 point to channel 2"
echo "ok"
