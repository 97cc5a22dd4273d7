#!/usr/bin/env bash
# Following the playhead and the locate marker, with no sound card (ALSA's
# "file" plugin over its "null" device). A 40 s track, the Timeline zoomed
# in to about 4 s: Space plays from 0:00 and the view pages after the
# playhead, which stays in view while the ruler moves on. Scrolled away
# with the wheel, the view stays where the user put it (the playhead out of
# sight) until F brings it back. Stopped, a click in the ruler sets the
# locate marker (drawn there), and Space plays from it: the engine is
# started with --from at the marker's time.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"
command -v sox >/dev/null || { echo "no sox: skipped"; exit 77; }
command -v import >/dev/null || { echo "no ImageMagick import: skipped"; exit 77; }
export PATH="${SONBUS_DIR:?}:$PATH"
export XDG_CACHE_HOME="$WORK/cache"
cat >"$WORK/asoundrc" <<ALSA
pcm.!default { type file slave.pcm "sink" file "/dev/null" format "raw" }
pcm.sink { type null }
ALSA
export ALSA_CONFIG_PATH="$WORK/asoundrc"

tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Follow Test

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00

end
DOC
sox -n -r 44100 -c 1 -b 16 "$WORK/long.wav" synth 40 sine 220 vol 0.5
printf '1 long.wav +\nend\n' >"$WORK/tracks.txt"

engine_args() { ps -o args= --ppid "$APP_PID" 2>/dev/null | grep -- '--play' || true; }
# The last position the engine reported (0 before the first).
position() { grep '^position: ' "$WORK/app.log" | tail -1 | cut -d' ' -f2 || true; }
wait_position() {
  for _ in $(seq 150); do
    awk -v p="$(position)" -v at="$1" 'BEGIN { exit !(p != "" && p >= at) }' && return 0
    sleep 0.1
  done
  fail "the playback did not reach $1 s (at $(position))"
}
# The ruler under the plot (x 46..888), and how many pixels of the
# playhead's colour a row through the plot holds.
ruler() { import -window "$TIMELINE" -crop 842x16+46+381 +repage -depth 8 "$WORK/$1.png"; }
playhead_in_view() {
  import -window "$TIMELINE" -crop 842x1+46+300 +repage -depth 8 txt:- | grep -ci '#5AEB78' || true
}
wait_playhead() {  # "in" or "out" of view
  for _ in $(seq 50); do
    local n; n=$(playhead_in_view)
    if [ "$1" = in ] && [ "$n" -gt 0 ]; then return 0; fi
    if [ "$1" = out ] && [ "$n" -eq 0 ]; then return 0; fi
    sleep 0.1
  done
  fail "the playhead is not $1 view"
}
same_picture() {
  [ "$(compare -metric AE "$WORK/$1.png" "$WORK/$2.png" /dev/null 2>&1 || true)" = 0 ]
}

start_app
show_timeline
# Ten times + about the middle of the 40 s axis: a view of some 4.3 s
# around 0:20, far from where the playback starts.
xdotool mousemove --window "$TIMELINE" 600 14
sleep 0.3
ruler fit
keys_to "$TIMELINE" plus plus plus plus plus plus plus plus plus plus
for _ in $(seq 50); do
  sleep 0.2
  ruler zoomed
  same_picture fit zoomed || break
done

# Space plays from the selected index (0:00); the view goes to the playhead
# at once and pages after it.
keys_to "$TIMELINE" space
for _ in $(seq 50); do [ -n "$(engine_args)" ] && break; sleep 0.1; done
engine_args | grep -q -- "--from 0.000 " || fail "not played from 0:00: $(engine_args)"
wait_position 1
wait_playhead in
ruler first_page
same_picture zoomed first_page && fail "the view did not go to the playhead"
wait_position 6.5
wait_playhead in
ruler later_page
same_picture first_page later_page && fail "the view did not page after the playhead"

# The wheel over the ruler scrolls back two views' widths: the playhead
# leaves the view, which stays put while it plays on.
xdotool mousemove --window "$TIMELINE" 467 390
for _ in $(seq 20); do xdotool click 4; done
wait_playhead out
# the view as the last wheel step left it: two pictures alike in a row
ruler scrolled
for _ in $(seq 50); do
  sleep 0.3
  ruler scrolled_settled
  same_picture scrolled scrolled_settled && break
  cp "$WORK/scrolled_settled.png" "$WORK/scrolled.png"
done
sleep 1.5
ruler scrolled_later
same_picture scrolled scrolled_later || fail "the view moved after the user scrolled it away"
[ "$(playhead_in_view)" -eq 0 ] || fail "the view followed the playhead after being scrolled away"
# F (the "follow" button's key) brings it back.
keys_to "$TIMELINE" f
wait_playhead in

# Stopped, in "fit" (the button at x 686; 0..40 s), a click in the ruler at x 467 (20 s) sets
# the locate marker, drawn as a flag there; Space plays from it.
keys_to "$TIMELINE" space
for _ in $(seq 50); do [ -z "$(engine_args)" ] && break; sleep 0.1; done
[ -z "$(engine_args)" ] || fail "Space did not stop the playback"
click_at "$TIMELINE" 686 14
click_at "$TIMELINE" 467 390
flag=""
for _ in $(seq 50); do
  flag=$(import -window "$TIMELINE" -crop 1x1+467+381 +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
  [ "$flag" = "#50AAFF" ] && break
  sleep 0.1
done
[ "$flag" = "#50AAFF" ] || fail "no marker drawn at the click ($flag)"
[ -z "$(engine_args)" ] || fail "a click in the ruler while stopped started the playback"
keys_to "$TIMELINE" space
args=""
for _ in $(seq 50); do args=$(engine_args); [ -n "$args" ] && break; sleep 0.1; done
from=$(echo "$args" | sed -n 's/.*--from \([0-9.]*\) .*/\1/p')
echo "engine: $args" >&2
awk -v f="$from" 'BEGIN { exit !(f != "" && f > 19.9 && f < 20.1) }' ||
  fail "Space did not play from the marker at 20 s: $args"
keys_to "$TIMELINE" space
for _ in $(seq 50); do [ -z "$(engine_args)" ] && break; sleep 0.1; done

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
keys_to "$CONTROL" "ctrl+q"
for _ in $(seq 20); do
  if is_visible "Unstored changes"; then
    keys_to "$(wait_visible "Unstored changes")" Tab Tab space
    break
  fi
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
wait_exit
echo "ok"
