#!/usr/bin/env bash
# The Timeline's Lanes view driven as a user would: the "Lanes" button shows
# one lane per strip with the audio of channel 5's track under its curve
# (read in the background and cached in the cache folder), where the track
# has ended the lane is empty; a click on the line of time index 3 in lane 5
# selects index 3 in the Faders window, so that a level typed there lands in
# the block of index 3; dragging channel 5's point of index 3 up in lane 5
# raises its level as stored. Zoomed in with +, a click selects the index
# under it where it now stands; "fit" shows all again. L in the window
# switches the views back, but an "l" typed into the Device field is typing.
# The wheel scrolls the lanes down to the last.
source "$(dirname "$0")/../support/window_lib.sh"
command -v sox >/dev/null || { echo "no sox: skipped"; exit 77; }
command -v import >/dev/null || { echo "no ImageMagick import: skipped"; exit 77; }
export XDG_CACHE_HOME="$WORK/cache"

# Four active indices at 0, 5, 10 and 15 s; channel 5 has a point at each.
tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Lanes Test

t${tab}0${tab}0.000${tab}0
v${tab}5${tab}-6.00
v${tab}M${tab}0.00

t${tab}0${tab}5.000${tab}0
v${tab}5${tab}-30.00

t${tab}0${tab}10.000${tab}0
v${tab}5${tab}-30.00

t${tab}0${tab}15.000${tab}0
v${tab}5${tab}-6.00

end
DOC
# Channel 5's track: 12 s of a loud square wave, so its lane is full of
# audio up to 12 s and empty after.
sox -n -r 44100 -c 2 -b 24 "$WORK/lead.wav" synth 12 square 110 vol 0.8
printf '1 ---- off\n2 ---- off\n3 ---- off\n4 ---- off\n5 lead.wav +\nend\n' >"$WORK/tracks.txt"

levels_of_block() {
  awk -v n="$1" '
    /^t\t/ { block++ ; next }
    block == n && /^v(ca)?\t/ { print }
  ' "$WORK/faders.txt"
}

start_app
recall_item 1
recall_item 2
sleep 0.3
show_timeline

# The plot spans x 46..888 for 0..17 s. The lanes start at y 44, 64 pixels
# each: lane 5 is y 300..362, its level +12 dB at the top, -60 dB at y 339.
x_of() { echo $((46 + $1 * 842 / 17)); }
pixel() {
  import -window "$TIMELINE" -crop "1x1+$1+$2" +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
PLOT="#1E2026"
# Waits up to 10 s for pixel x, y to be (or, with "not", not to be) colour.
wait_pixel() {
  local x="$1" y="$2" how="$3" colour="$4" now=""
  for _ in $(seq 50); do
    now=$(pixel "$x" "$y")
    if [ "$how" = is ] && [ "$now" = "$colour" ]; then return 0; fi
    if [ "$how" = not ] && [ -n "$now" ] && [ "$now" != "$colour" ]; then return 0; fi
    sleep 0.2
  done
  fail "pixel $x,$y is $now, expected $how $colour"
}

# The overlay first: no audio where lane 5 will show it.
wait_pixel "$(x_of 3)" 345 is "$PLOT"

# "Lanes" shows the lanes; lane 5 fills with its track's audio once read.
click_at "$TIMELINE" 640 14
wait_pixel "$(x_of 3)" 345 not "$PLOT"
[ "$(pixel "$(x_of 14)" 345)" = "$PLOT" ] || fail "lane 5 shows audio after its track ended"
ls "$XDG_CACHE_HOME"/faderwerk/*.peaks >/dev/null 2>&1 || fail "no overview in the cache folder"

# A click on the line of index 3 (10 s) low in lane 5, away from its point.
click_at "$TIMELINE" "$(x_of 10)" 356
sleep 0.3
# Strip 2 at that index: "auto" on, level -4.5 typed into its spinner.
click_at "$FADERS" 292 217
click_at "$FADERS" 335 217
keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace BackSpace
keys_to "$FADERS" minus 4 period 5
keys_to "$FADERS" Return
store_item 1
sleep 0.5
[ "$(levels_of_block 3)" = $'v\t2\t-4.50\nv\t5\t-30.00' ] \
  || fail "block of time index 3 holds '$(levels_of_block 3)', not channels 2 and 5"

# Drag channel 5's point of index 3 (10 s, -30 dB: y 323) up by 10 pixels.
px=$(x_of 10)
xdotool mousemove --window "$TIMELINE" "$px" 323
sleep 0.2
xdotool mousedown 1
sleep 0.1
for dy in 2 4 6 8 10; do
  xdotool mousemove --window "$TIMELINE" "$px" $((323 - dy))
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1
sleep 0.3
rm -f "$WORK/faders.txt"
store_item 1
wait_file faders.txt
level=$(levels_of_block 3 | awk -F'\t' '$2 == "5" { print $3 }')
# 10 pixels of lane 5 are about 18.5 dB; the level is whole tenths.
awk -v l="$level" 'BEGIN { exit !(l > -13 && l < -10) }' || fail "dragged level is '$level', not about -11.5"
case "$level" in *.?0) ;; *) fail "dragged level $level is not in 0.1 dB steps" ;; esac
[ "$(levels_of_block 2)" = $'v\t5\t-30.00' ] || fail "block of index 2 changed: $(levels_of_block 2)"
[ "$(levels_of_block 4)" = $'v\t5\t-6.00' ] || fail "block of index 4 changed: $(levels_of_block 4)"

# Zoomed in with + about the mouse on the line of index 3, which stays
# under it: index 4 (15 s) now stands further right, and a click there
# selects it, as a level typed on strip 2 and stored shows.
xdotool mousemove --window "$TIMELINE" "$px" 356
sleep 0.2
keys_to "$TIMELINE" plus
x15=$(awk -v px="$px" 'BEGIN {
  a = (px - 46) * 17 / 842; len = 17 / 1.25; t0 = a - a / 1.25
  printf "%d", 46 + (15 - t0) * 842 / len + 0.5 }')
[ "$x15" -gt "$(x_of 15)" ] || fail "zoomed x $x15 of 15 s is not right of $(x_of 15)"
click_at "$TIMELINE" "$x15" 356
sleep 0.3
click_at "$FADERS" 292 217
click_at "$FADERS" 335 217
keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace BackSpace
keys_to "$FADERS" minus 2 period 5
keys_to "$FADERS" Return
store_item 1
sleep 0.5
[ "$(levels_of_block 4)" = $'v\t2\t-2.50\nv\t5\t-6.00' ] \
  || fail "after zooming, block of time index 4 holds '$(levels_of_block 4)'"
# "fit": the whole project again. At x 655 (12.3 s at fit, after the
# track's end) the zoomed view shows 11.8 s, inside it.
wait_pixel 655 345 not "$PLOT"
click_at "$TIMELINE" 686 14
wait_pixel 655 345 is "$PLOT"

# L with the keyboard in the view switches back to the overlay.
keys_to "$TIMELINE" l
wait_pixel "$(x_of 3)" 345 is "$PLOT"
# An "l" typed into the Device field is part of the device's name.
click_at "$TIMELINE" 430 14
keys_to "$TIMELINE" End l
sleep 0.3
[ "$(pixel "$(x_of 3)" 345)" = "$PLOT" ] || fail "an l typed into the Device field switched the view"
# L again once the plot has the keyboard: the lanes, remembered as they were.
click_at "$TIMELINE" 600 380
keys_to "$TIMELINE" l
wait_pixel "$(x_of 3)" 345 not "$PLOT"

# The 13 lanes do not fit: the wheel over them scrolls down to the last,
# the master's, whose colour swatch then stands at y 318..324.
xdotool mousemove --window "$TIMELINE" 500 200
for _ in $(seq 20); do xdotool click 5; done
wait_pixel 51 321 is "#FFC48C"

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
store_item 4
sleep 0.5
grep -q $'^device\tdefaultl$' "$WORK/prefs.txt" || fail "the Device field lost its l: $(grep device "$WORK/prefs.txt")"
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
