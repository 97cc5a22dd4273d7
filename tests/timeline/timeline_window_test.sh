#!/usr/bin/env bash
# The Timeline window driven as a user would: Ctrl+T shows it from the
# control window and from the Faders window, Ctrl+Shift+T hides it, and so
# do the control window's "Timeline" buttons. A click on the line of time
# index 3 makes the Faders window show index 3, so that a level typed there
# and stored lands in the block of index 3. Dragging channel 1's point of
# index 3 upwards raises its level in 0.1 dB steps, as stored. A document
# full of numbers no axis can show does not stop it.
source "$(dirname "$0")/../support/window_lib.sh"

# Four active indices at 0, 5, 10 and 15 s; channel 1 has a point at each.
tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Timeline Test

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00
v${tab}M${tab}0.00

t${tab}0${tab}5.000${tab}0
v${tab}1${tab}-3.00

cue${tab}Bridge

t${tab}0${tab}10.000${tab}0
v${tab}1${tab}-12.00

t${tab}0${tab}15.000${tab}0
v${tab}1${tab}0.00

end
DOC

# Level lines of block N (1-based) of faders.txt.
levels_of_block() {
  awk -v n="$1" '
    /^t\t/ { block++ ; next }
    block == n && /^v(ca)?\t/ { print }
  ' "$WORK/faders.txt"
}

start_app
recall_item 1
sleep 0.3

# Ctrl+T from the control window shows it; Ctrl+Shift+T typed into the
# Timeline window itself hides it.
keys_to "$CONTROL" "ctrl+t"
TIMELINE=$(wait_visible "Timeline")
keys_to "$TIMELINE" "ctrl+shift+t"
wait_hidden "Timeline"

# Moves the Timeline window below the control window, so that clicks on
# either reach it.
move_below() {
  xdotool windowmove --sync "$1" 0 600 2>/dev/null || xdotool windowmove "$1" 0 600
  sleep 0.3
}

# The control window's "Show" and "Hide" buttons of the "Timeline" pair.
click_at "$CONTROL" 28 191
TIMELINE=$(wait_visible "Timeline")
move_below "$TIMELINE"
click_at "$CONTROL" 70 191
wait_hidden "Timeline"

# Ctrl+T from the Faders window.
FADERS=$(show_aside f "Faders")
keys_to "$FADERS" "ctrl+t"
TIMELINE=$(wait_visible "Timeline")
move_below "$TIMELINE"
geometry=$(xdotool getwindowgeometry "$TIMELINE")
echo "$geometry" | grep -q "Geometry: 900x414" || fail "Timeline is not 900 x 414: $geometry"

# The plot spans x 46..888 for 0..17 s (the last index at 15 s plus 2 s)
# and y 62..378 for +12 dB .. silence, -60 dB at y 354.
x_of() { echo $(( 46 + $1 * 842 / 17 )); }
y_of() { awk -v db="$1" 'BEGIN { printf "%d", 62 + (12 - db) * 292 / 72 + 0.5 }'; }

# A click on the line of index 3 (10 s), high up where no point is.
click_at "$TIMELINE" "$(x_of 10)" 70
sleep 0.3

# Strip 2 at that index: "auto" on, level -4.5 typed into its spinner.
click_at "$FADERS" 292 217
click_at "$FADERS" 335 217
keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace BackSpace
keys_to "$FADERS" minus 4 period 5
keys_to "$FADERS" Return

store_item 1
sleep 0.5
[ "$(levels_of_block 3)" = $'v\t1\t-12.00\nv\t2\t-4.50' ] \
  || fail "block of time index 3 holds '$(levels_of_block 3)', not channels 1 and 2"
[ "$(levels_of_block 2)" = $'v\t1\t-3.00' ] || fail "block of time index 2 changed: $(levels_of_block 2)"

# Drag channel 1's point of index 3 (10 s, -12 dB) up by 20 pixels.
px=$(x_of 10)
py=$(y_of -12)
# While it is dragged, strip 1's level field (x 313..375, y 177..197 of the
# Faders window) shows the level as it moves: its pixels change before the
# button is let go.
strip_level_shot() {
  if command -v import >/dev/null; then
    import -window "$FADERS" -crop 62x20+313+177 +repage "$WORK/$1.png" || fail "no screenshot"
  fi
}
xdotool mousemove --window "$TIMELINE" "$px" "$py"
sleep 0.2
strip_level_shot before
xdotool mousedown 1
sleep 0.1
for dy in 4 8 12 16 20; do
  xdotool mousemove --window "$TIMELINE" "$px" $((py - dy))
  sleep 0.05
done
sleep 0.3
strip_level_shot during
if command -v compare >/dev/null; then
  differ=$(compare -metric AE "$WORK/before.png" "$WORK/during.png" null: 2>&1 || true)
  [ "${differ%% *}" != "0" ] || fail "the strip did not show the dragged level"
fi
# The dragged point's read-out (a pale box above and right of the mouse)
# shows while the button is held.
if command -v import >/dev/null && command -v convert >/dev/null; then
  import -window "$TIMELINE" -crop 260x40+$((px + 6))+$((py - 20 - 40)) +repage "$WORK/readout.png" ||
    fail "no screenshot"
  pale=$(convert "$WORK/readout.png" txt:- | grep -ci "#FAFAF0" || true)
  [ "$pale" -ge 200 ] || fail "no read-out while the point is dragged ($pale pale pixels)"
fi
xdotool mouseup 1
sleep 0.3

rm -f "$WORK/faders.txt"
store_item 1
wait_file faders.txt
level=$(levels_of_block 3 | awk -F'\t' '$2 == "1" { print $3 }')
[ -n "$level" ] || fail "channel 1 lost its point of index 3: $(levels_of_block 3)"
# 20 pixels are about 4.9 dB at this height; the level is whole tenths.
awk -v l="$level" 'BEGIN { exit !(l > -8 && l < -6.5) }' || fail "dragged level is $level, not about -7.1"
case "$level" in *.?0) ;; *) fail "dragged level $level is not in 0.1 dB steps" ;; esac
[ "$(levels_of_block 3 | grep -c .)" = "2" ] || fail "block 3 after the drag: $(levels_of_block 3)"
for n in 1 2 4; do
  levels_of_block "$n" | grep -q $'^v\t1\t' || fail "channel 1 lost a point in block $n"
done
[ "$(levels_of_block 4)" = $'v\t1\t0.00' ] || fail "block of index 4 changed: $(levels_of_block 4)"

# A hand-edited document with numbers no axis can show (not-a-number and
# infinite times, levels, ramps and shapes; a time of 10^30 minutes) is
# recalled while the window is shown: it keeps drawing, hovering and
# taking clicks.
cat >"$WORK/faders.txt" <<DOC
Hostile

t${tab}0${tab}nan${tab}0
v${tab}1${tab}inf
rmp${tab}1e308
shape${tab}-5

t${tab}-3${tab}0.000${tab}0
v${tab}1${tab}-1e30
ofs${tab}nan

t${tab}1e30${tab}0${tab}0
v${tab}M${tab}nan

t${tab}0${tab}5.000${tab}0
v${tab}2${tab}1e30
rmp${tab}inf
shape${tab}nan

end
DOC
recall_item 1
sleep 0.3
for x in 50 200 400 600 800; do
  xdotool mousemove --window "$TIMELINE" "$x" 150
  sleep 0.05
done
click_at "$TIMELINE" 400 70
click_at "$TIMELINE" 52 14
xdotool mousemove --window "$TIMELINE" 300 200
sleep 0.3
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on a hostile document"

# A store would write the hostile document otherwise: Quit asks.
quit_without_storing
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
