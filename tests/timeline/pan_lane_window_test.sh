#!/usr/bin/env bash
# A lane of the Timeline's Lanes view shows its strip's pan: a click on the
# lane's name steps it from the level to the pan (left at the top, right at
# the bottom); channel 1's pan point at 10 s is dragged up in that lane,
# towards the left. The stored faders.txt holds the moved pan point in its
# block (its index keeps its time), and the engine's render pans as stored,
# before the point and after it; Ctrl+Z gives the stored bytes back.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/gesture_lib.sh"

# Channel 1, a DC track of 12 s: pan -50 from 0 s, +50 from 10 s.
cat >"$WORK/faders.txt" <<DOC
Pan Lane

t${tab}0${tab}0.000${tab}0
pp${tab}1${tab}-50.0

t${tab}0${tab}10.000${tab}0
pp${tab}1${tab}50.0

end
DOC
dc_track dc.wav 12 0.5
printf '1 dc.wav +\nend\n' >"$WORK/tracks.txt"

start_app
show_timeline
store_as before.txt
grep -qx $'pp\t1\t50.0' "$WORK/before.txt" || fail "the project as stored first: $(cat "$WORK/before.txt")"

# The Lanes view; lane 1 spans y 44..106, x 46..888 for 0..12 s. Its name
# stands at its top left: a click there makes it the pan lane, on which a
# pan p stands at y 44 + (p + 100) / 200 * 62.
click_at "$TIMELINE" 640 14
sleep 0.5
click_at "$TIMELINE" 60 50
sleep 0.3
pan_y() { awk -v p="$1" 'BEGIN { printf "%d", 44 + (p + 100) / 200 * 62 + 0.5 }'; }
x10=$(awk 'BEGIN { printf "%d", 46 + 10 * 842 / 12 + 0.5 }')
drag "$TIMELINE" "$x10" "$(pan_y 50)" "$x10" "$(pan_y -20)"
store_as moved.txt

# The pan line of block 2 and its time line.
block2=$(awk '/^end$/ { exit } /^t\t/ { n++ } n == 2 && NF' "$WORK/moved.txt" | tr '\t' ' ' | tr '\n' '|')
case "$block2" in
  "t 0 10.000 0|pp 1 -"[12][0-9].[0-9]"|") ;;
  *) fail "block 2 after the drag: $block2" ;;
esac
pan=$(awk '/^t\t/ { n++ } n == 2 && /^pp\t/ { print $3 }' "$WORK/moved.txt")
grep -qx $'pp\t1\t-50.0' "$WORK/moved.txt" || fail "the point at 0 s changed: $(cat "$WORK/moved.txt")"

# The render pans -50 before 10 s and as stored after (pan law 3 dB: the
# left side cos, the right sin of pi/2 (pan + 100) / 200).
render
python3 - "$WORK/mix.wav" "$pan" <<'PY' || fail "the render does not pan as stored"
import math, sys, wave
w = wave.open(sys.argv[1])
rate, width = w.getframerate(), w.getsampwidth()
data = w.readframes(w.getnframes())
def side(t, ch):
    o = (int(t * rate) * 2 + ch) * width
    return int.from_bytes(data[o:o + width], "little", signed=True) / float(1 << (8 * width - 1))
for t, pan in ((5.0, -50.0), (11.0, float(sys.argv[2]))):
    got = math.atan2(side(t, 1), side(t, 0)) / (math.pi / 2) * 200 - 100
    if abs(got - pan) > 0.05:
        sys.exit("at %g s the pan is %.2f, not %.1f" % (t, got, pan))
PY
undo_restores before.txt "move pan point of channel 1"
echo "ok"
