#!/usr/bin/env bash
# A point's ramp shaped with the mouse, each gesture checked in the stored
# faders.txt and undone by one Ctrl+Z: dragging the mark at the ramp's end
# sideways lengthens the ramp (the point's start stays); dragging the
# hollow mark at its start moves the point (its index's time, as it is
# alone there), the ramp's length kept; Alt-dragging the curve between
# them upwards changes the ramp's shape.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/gesture_lib.sh"

# Channel 1 (a DC track) at -6 dB, ramping to -20 dB from 4 s over 2 s.
cat >"$WORK/faders.txt" <<DOC
Ramps

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00

t${tab}0${tab}4.000${tab}0
v${tab}1${tab}-20.00
rmp${tab}2.000

t${tab}0${tab}20.000${tab}0

end
DOC
dc_track dc.wav 16 0.5
printf '1 dc.wav +\nend\n' >"$WORK/tracks.txt"
END=22

# The lines of index block N (1-based) of faders.txt, joined by "|".
block() { awk -v n="$1" '/^t\t/ { k++ } k == n' "$2" | grep -v '^$' | tr '\t' ' ' | tr '\n' '|'; }

start_app
show_timeline
store_as before.txt
[ "$(block 2 "$WORK/before.txt")" = "t 0 4.000 0|v 1 -20.00|rmp 2.000|" ] ||
  fail "as stored first: $(block 2 "$WORK/before.txt")"

# The ramp's end at 6 s dragged to 8 s (Shift: sideways only).
drag "$TIMELINE" "$(x_of 6)" "$(y_of -20)" "$(x_of 8)" "$(y_of -20)" shift
store_as ramp.txt
[ "$(block 2 "$WORK/ramp.txt")" = "t 0 4.000 0|v 1 -20.00|rmp 4.000|" ] ||
  fail "after dragging the ramp's end: $(block 2 "$WORK/ramp.txt")"
render
expect_level 5.8 6.2 1 3.8 -7.0  # halfway down the 4 s ramp: -13 dB
undo_restores before.txt "change the ramp of level point of channel 1"

# The ramp's start at 4 s (at -6 dB, where the ramp leaves) dragged to 5 s.
drag "$TIMELINE" "$(x_of 4)" "$(y_of -6)" "$(x_of 5)" "$(y_of -6)" shift
store_as start.txt
[ "$(block 2 "$WORK/start.txt")" = "t 0 5.000 0|v 1 -20.00|rmp 2.000|" ] ||
  fail "after dragging the ramp's start: $(block 2 "$WORK/start.txt")"
undo_restores before.txt "move level point of channel 1"

# Alt and a drag up by 30 pixels on the ramp at 5 s (-13 dB): shape 2.
xdotool mousemove --window "$TIMELINE" "$(x_of 5)" "$(y_of -13)"
sleep 0.2
xdotool keydown alt mousedown 1
sleep 0.1
for dy in 5 10 15 20 25 30; do
  xdotool mousemove --window "$TIMELINE" "$(x_of 5)" $(($(y_of -13) - dy))
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1 keyup alt
sleep 0.3
store_as shape.txt
[ "$(block 2 "$WORK/shape.txt")" = "t 0 4.000 0|v 1 -20.00|rmp 2.000|shape 2.000|" ] ||
  fail "after Alt-dragging the ramp: $(block 2 "$WORK/shape.txt")"
undo_restores before.txt "change the ramp shape of level point of channel 1"
echo "ok"
