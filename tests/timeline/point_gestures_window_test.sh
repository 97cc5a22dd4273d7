#!/usr/bin/env bash
# Points shaped with the mouse in the Timeline, each gesture checked in the
# stored faders.txt, in the engine's render, and undone by one Ctrl+Z to
# the bytes stored before it: a double-click on channel 1's curve adds a
# point there at its level (snapped to the grid's second); dragging the
# lone point at 10 s right and up moves its index's time and its level;
# dragging channel 2's point at 0 s, which shares its index, sideways with
# Shift moves its offset only; a click and Delete turns a point off and
# keeps its index; the arrow keys nudge a clicked point in level and time.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/gesture_lib.sh"

# Channel 1 (a DC track) at -6 dB, -20 dB from 10 s, -6 dB from 20 s;
# channel 2 (silent) at -30 dB. The axis ends at 22 s.
cat >"$WORK/faders.txt" <<DOC
Gestures

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00
v${tab}2${tab}-30.00

t${tab}0${tab}10.000${tab}0
v${tab}1${tab}-20.00

t${tab}0${tab}20.000${tab}0
v${tab}1${tab}-6.00

end
DOC
dc_track dc.wav 16 0.5
dc_track quiet.wav 16 0
printf '1 dc.wav +\n2 quiet.wav +\nend\n' >"$WORK/tracks.txt"
END=22

start_app
show_timeline
store_as before.txt
[ "$(points_of 1 "$WORK/before.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 10.000 -20.00 20.000 -6.00 " ] ||
  fail "the project as stored first: $(points_of 1 "$WORK/before.txt")"

# Add: a double-click on channel 1's curve at 5 s.
xdotool mousemove --window "$TIMELINE" "$(x_of 5)" "$(y_of -6)"
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.4
store_as added.txt
[ "$(points_of 1 "$WORK/added.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 5.000 -6.00 10.000 -20.00 20.000 -6.00 " ] ||
  fail "after the double-click channel 1 has: $(points_of 1 "$WORK/added.txt")"
render
expect_level 5.2 9.8 1 4 0.0  # the curve's level: nothing audible changed
expect_level 10.2 15 1 4 -14.0
undo_restores before.txt "add level point to channel 1"

# Move: the lone point at 10 s dragged to 12 s and up by 10 dB or so.
drag "$TIMELINE" "$(x_of 10)" "$(y_of -20)" "$(x_of 12)" "$(y_of -10)"
store_as moved.txt
moved=$(points_of 1 "$WORK/moved.txt" | sort -n | sed -n 2p)
case "$moved" in
  "12.000 -1"[0-9].[0-9]0 | "12.000 -9".[0-9]0) ;;
  *) fail "the dragged point is now '$moved'" ;;
esac
grep -q $'^t\t0\t10.000\t0$' "$WORK/moved.txt" && fail "index 2 kept its time of 10 s"
render
level=${moved#* }
expect_level 10.2 11.8 1 4 0.0  # still -6 dB until the point
expect_level 12.2 15.8 1 4 "$(awk -v l="$level" 'BEGIN { printf "%.1f", l + 6 }')"
undo_restores before.txt "move level point of channel 1"

# Offset: channel 2's point at 0 s shares its index with channel 1's, so
# dragging it sideways (Shift: only sideways) moves its offset.
drag "$TIMELINE" "$(x_of 0)" "$(y_of -30)" "$(x_of 2)" "$(($(y_of -30) + 9))" shift
store_as offset.txt
block=$(awk '/^t\t/ { n++ } n == 1' "$WORK/offset.txt" | grep -v '^$' | tr '\t' ' ' | tr '\n' '|')
[ "$block" = "t 0 0.000 0|v 1 -6.00|v 2 -30.00|ofs 2.000|" ] || fail "index 1 after the offset drag: $block"
undo_restores before.txt "move level point of channel 2"

# Delete: a click on the point at 10 s, then Delete.
click_at "$TIMELINE" "$(x_of 10)" "$(y_of -20)"
keys_to "$TIMELINE" Delete
store_as deleted.txt
[ "$(points_of 1 "$WORK/deleted.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 20.000 -6.00 " ] ||
  fail "after Delete channel 1 has: $(points_of 1 "$WORK/deleted.txt")"
grep -q $'^t\t0\t10.000\t0$' "$WORK/deleted.txt" || fail "the index of the deleted point went too"
render
expect_level 10.2 15 1 4 0.0
undo_restores before.txt "delete level point of channel 1"

# Nudge: the point at 10 s clicked, Shift+Up raises it by 1 dB, Right moves
# its (lone) index 10 ms later; each press a step of its own.
click_at "$TIMELINE" "$(x_of 10)" "$(y_of -20)"
keys_to "$TIMELINE" shift+Up
store_as nudged.txt
[ "$(points_of 1 "$WORK/nudged.txt" | sort -n | sed -n 2p)" = "10.000 -19.00" ] ||
  fail "after Shift+Up channel 1 has: $(points_of 1 "$WORK/nudged.txt")"
undo_restores before.txt "nudge level point of channel 1"
keys_to "$TIMELINE" Right
store_as nudged.txt
[ "$(points_of 1 "$WORK/nudged.txt" | sort -n | sed -n 2p)" = "10.010 -20.00" ] ||
  fail "after Right channel 1 has: $(points_of 1 "$WORK/nudged.txt")"
undo_restores before.txt "nudge level point of channel 1"
echo "ok"
