#!/usr/bin/env bash
# The Timeline's gestures where they could go wrong: a double-click when
# all 512 time indices are in use adds nothing and says so; points pasted
# past the project's end land there (the axis grows to show them) and the
# render is as before; a point dragged before 0 s stops at 0 s; a drag that
# leaves the window and is let go outside it is one step, kept where the
# mouse took it (below the window: silence), and undone by one Ctrl+Z.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/gesture_lib.sh"

# 511 indices 10 ms apart from 0 s, the last at 20 s: all 512 in use.
# Channel 1 (a DC track) at -6 dB, -20 dB from 4 s (index 401), -12 dB from
# 8 s (index 402: the times of the table need not ascend).
{
  printf 'Hostile\n\n'
  for i in $(seq 0 510); do
    printf '\nt\t0\t%d.%03d\t0\n' $((i / 100)) $(((i % 100) * 10))
    [ "$i" = 0 ] && printf 'v\t1\t-6.00\n'
    [ "$i" = 400 ] && printf 'v\t1\t-20.00\n'
    [ "$i" = 401 ] && printf 'v\t1\t-12.00\n'
  done
  printf '\nt\t0\t20.000\t0\n\nend\n'
} >"$WORK/faders.txt"
# Indices 401 and 402 (stored 400, 401) at 4.00 and 4.01 s as written;
# move them to 12 and 16 s so that the curve has room.
sed -i 's/^t\t0\t4\.000\t0$/t\t0\t12.000\t0/; s/^t\t0\t4\.010\t0$/t\t0\t16.000\t0/' "$WORK/faders.txt"
dc_track dc.wav 18 0.5
printf '1 dc.wav +\nend\n' >"$WORK/tracks.txt"
END=22

start_app
show_timeline
store_as before.txt

# A double-click on channel 1's curve at 9 s, far from every line.
xdotool mousemove --window "$TIMELINE" "$(x_of 9)" "$(y_of -6)"
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.4
[ "$(status_text)" = "No point added: all 512 time indices are in use" ] ||
  fail "after the double-click the status line says '$(status_text)'"
store_as full.txt
cmp -s "$WORK/full.txt" "$WORK/before.txt" || fail "a point was added with every index in use"

keys_to "$CONTROL" ctrl+q  # all stored: no question
wait_exit

# Channel 1 at -6 dB, -20 dB from 4 s (alone there), -12 dB from 8 s
# (sharing the index with channel 2); the axis ends at 22 s.
cat >"$WORK/faders.txt" <<DOC
Hostile

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00

t${tab}0${tab}4.000${tab}0
v${tab}1${tab}-20.00

t${tab}0${tab}8.000${tab}0
v${tab}1${tab}-12.00
v${tab}2${tab}-30.00

t${tab}0${tab}20.000${tab}0

end
DOC
start_app
show_timeline
store_as before.txt

# Past the project's end: channel 1's points at 4 and 8 s copied and pasted
# at a locate marker at 21 s, after the last index and the track's end.
drag "$TIMELINE" "$(x_of 3)" "$(y_of -2)" "$(x_of 9)" "$(y_of -26)"
keys_to "$TIMELINE" ctrl+c
click_at "$TIMELINE" "$(x_of 21)" 390
xdotool mousemove --window "$TIMELINE" "$(x_of 15)" "$(y_of -12)"
sleep 0.3
keys_to "$TIMELINE" ctrl+v
store_as past_end.txt
[ "$(points_of 1 "$WORK/past_end.txt" | sort -n | tr '\n' ' ')" = "0.000 -6.00 4.000 -20.00 8.000 -12.00 21.000 -20.00 25.000 -12.00 " ] ||
  fail "pasted past the end, channel 1 has: $(points_of 1 "$WORK/past_end.txt")"
render
expect_level 8.2 17.8 1 3.8 -6.0
undo_restores before.txt "paste 2 points to channel 1"

# Before 0 s: the lone point at 4 s dragged (with Shift: only sideways)
# far to the left of the plot stops at 0 s, its level unchanged (Escape
# first lets go of the two points selected above).
keys_to "$TIMELINE" Escape
is_visible Timeline || fail "Escape with points selected hid the Timeline"
drag "$TIMELINE" "$(x_of 4)" "$(y_of -20)" 10 "$(y_of -20)" shift
store_as before_zero.txt
[ "$(points_of 1 "$WORK/before_zero.txt" | tr '\n' ' ')" = "0.000 -6.00 0.000 -20.00 8.000 -12.00 " ] ||
  fail "dragged before 0 s, channel 1 has: $(points_of 1 "$WORK/before_zero.txt")"
grep -q '^ofs' "$WORK/before_zero.txt" && fail "an offset was written: $(grep '^ofs' "$WORK/before_zero.txt")"
render
expect_level 0.2 7.8 8.2 15 -8.0  # -20 dB from 0 s, against -12 dB
undo_restores before.txt "move level point of channel 1"

# Out of the window: channel 1's point at 8 s (its index shared) dragged
# 2 s to the right and down past the window's bottom, let go there.
drag "$TIMELINE" "$(x_of 8)" "$(y_of -12)" "$(x_of 10)" 470
store_as outside.txt
block=$(awk '/^t\t/ { n++ } n == 3' "$WORK/outside.txt" | grep -v '^$' | tr '\t' ' ' | tr '\n' '|')
[ "$block" = "t 0 8.000 0|v 1 -144.00|ofs 2.000|v 2 -30.00|" ] || fail "after the drag out of the window: $block"
render
expect_level 4.2 9.8 1 3.8 -14.0
quiet=$(level_between 10.2 15 1 3.8)  # -144 dB: silence, or the last bits of the word
[ "$quiet" = "-inf" ] || awk -v l="$quiet" 'BEGIN { exit !(l < -100) }' ||
  fail "not silent after the point: $quiet dB"
undo_restores before.txt "move level point of channel 1"
# The program goes on: a plain click and Delete still work.
click_at "$TIMELINE" "$(x_of 4)" "$(y_of -20)"
keys_to "$TIMELINE" Delete
store_as deleted.txt
[ "$(points_of 1 "$WORK/deleted.txt" | tr '\n' ' ')" = "0.000 -6.00 8.000 -12.00 " ] ||
  fail "after the drag out of the window, Delete left: $(points_of 1 "$WORK/deleted.txt")"
echo "ok"
