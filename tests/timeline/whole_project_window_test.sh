#!/usr/bin/env bash
# The whole project in the Timeline: a project whose automation is one
# point at 0:00 and whose track runs 20 s (10 s of audio, then 10 s of
# silence) shows all 20 s in "fit" (the axis reaches as far as the mix
# renders, not just past the last point); zoomed in, the scrollbar below the
# plot shows where the view is, and dragging it to its end shows the track's
# silent end. A muted channel's lane is drawn faded, and so is one silenced
# by a solo elsewhere.
source "$(dirname "$0")/../support/window_lib.sh"
command -v sox >/dev/null || { echo "no sox: skipped"; exit 77; }
command -v import >/dev/null || { echo "no ImageMagick import: skipped"; exit 77; }
export XDG_CACHE_HOME="$WORK/cache"

tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Whole Project Test

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}0.00

end
DOC
sox -n -r 44100 -c 1 -b 16 "$WORK/long.wav" synth 10 square 110 vol 0.8 pad 0 10
sox -n -r 44100 -c 1 -b 16 "$WORK/muted.wav" synth 19 square 220 vol 0.8
printf '1 long.wav +\n2 muted.wav off\nend\n' >"$WORK/tracks.txt"

start_app
recall_item 1
recall_item 2
sleep 0.3
show_timeline

# The plot spans x 46..888; the lanes start at y 44, 64 pixels each, the
# audio about the middle of each: lane 1 at y 89, lane 2 at y 153.
pixel() {
  import -window "$TIMELINE" -crop "1x1+$1+$2" +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
PLOT="#1E2026"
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
brightness() { local c="${1#\#}"; echo $((16#${c:0:2} + 16#${c:2:2} + 16#${c:4:2})); }

# L with the keyboard in the plot: the lanes. In "fit" the axis is 0..20 s:
# audio at 5 s (x 256), silence at 15 s (x 677).
keys_to "$TIMELINE" l
wait_pixel 256 89 not "$PLOT"
wait_pixel 677 89 is "$PLOT"
# The muted channel's audio runs to 19 s (x 845), drawn faded: darker than
# the heard channel's audio.
heard=$(pixel 256 89)
muted=$(pixel 256 153)
[ "$muted" != "$PLOT" ] || fail "the muted channel's lane shows no audio"
[ "$(pixel 845 153)" != "$PLOT" ] || fail "the muted lane's audio is cut off before 19 s"
[ "$(brightness "$muted")" -lt $(($(brightness "$heard") - 40)) ] ||
  fail "the muted lane ($muted) is not drawn fainter than the heard one ($heard)"

# Channel 2 soloed (its solo button in the Faders window): its own solo
# overrides its mute, and channel 1 is not heard; their lanes swap.
click_at "$FADERS" 32 216
for _ in $(seq 50); do
  [ "$(pixel 256 89)" != "$heard" ] && [ "$(pixel 256 153)" != "$muted" ] && break
  sleep 0.2
done
[ "$(brightness "$(pixel 256 89)")" -lt $(($(brightness "$heard") - 40)) ] ||
  fail "channel 1, silenced by the solo, is not faded ($(pixel 256 89))"
[ "$(brightness "$(pixel 256 153)")" -gt $(($(brightness "$muted") + 40)) ] ||
  fail "the soloed channel 2 is still faded ($(pixel 256 153))"
click_at "$FADERS" 32 216
wait_pixel 256 153 is "$muted"

# The scrollbar (y 407 under the plot): in "fit" its slider fills it.
[ "$(pixel 120 407)" = "$(pixel 800 407)" ] || fail "in fit the scrollbar's slider does not fill it"
# Zoomed in three times about the middle: 4.9 .. 15.1 s, audio at the left.
xdotool mousemove --window "$TIMELINE" 600 14
keys_to "$TIMELINE" plus plus plus
wait_pixel 150 89 not "$PLOT"
[ "$(pixel 120 407)" != "$(pixel 467 407)" ] || fail "zoomed in, the scrollbar's slider still fills it"
# The slider dragged to the right end: the view shows 9.8 .. 20 s, silence
# from the left on; the slider now stands at the right.
xdotool mousemove --window "$TIMELINE" 467 407 mousedown 1
sleep 0.1
xdotool mousemove --window "$TIMELINE" 700 407
sleep 0.1
xdotool mousemove --window "$TIMELINE" 895 407 mouseup 1
wait_pixel 150 89 is "$PLOT"
[ "$(pixel 870 407)" = "$(pixel 600 407)" ] && [ "$(pixel 120 407)" != "$(pixel 870 407)" ] ||
  fail "the scrollbar's slider is not at its right end"
# "fit" (x 686 in the toolbar) shows all again.
click_at "$TIMELINE" 686 14
wait_pixel 256 89 not "$PLOT"

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
# The recall of this small faders.txt leaves what a store would add to it
# unstored.
keys_to "$CONTROL" "ctrl+q"
question=$(wait_visible "Unstored changes")
keys_to "$question" Tab Tab space
wait_exit
echo "ok"
