#!/usr/bin/env bash
# The last mix's loudness in the Timeline's master lane: with a loudness
# target of -16 LUFS set, the master lane first says "not rendered" and
# draws no loudness; after Ctrl+M the engine has kept the mix's short-term
# loudness in the cache folder (and nothing beside the mix), and the lane
# draws it as a line, with the target as a dashed line.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"
command -v sox >/dev/null || { echo "no sox: skipped"; exit 77; }
command -v import >/dev/null || { echo "no ImageMagick import: skipped"; exit 77; }
export PATH="${SONBUS_DIR:?}:$PATH"

tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Loudness Lane

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}0.00

end
DOC
# 4 s of a quiet tone, then 8 s of a loud one: the line rises.
sox -n -r 44100 -c 1 -b 16 "$WORK/quiet.wav" synth 4 sine 440 vol 0.05
sox -n -r 44100 -c 1 -b 16 "$WORK/loud.wav" synth 8 sine 440 vol 0.5
sox "$WORK/quiet.wav" "$WORK/loud.wav" "$WORK/track.wav"
rm "$WORK/quiet.wav" "$WORK/loud.wav"
printf '1 track.wav +\nend\n' >"$WORK/tracks.txt"
printf 'loudness\t-16.0\nend\n' >"$WORK/prefs.txt"

# How many pixels of a colour the lanes area (x 46..888, y 44..377) holds.
count_colour() {
  import -window "$TIMELINE" -crop 842x334+46+44 +repage -depth 8 txt:- | grep -ci "$1" || true
}
LINE="#78D2FF"
TARGET="#FF78C8"

start_app
show_timeline
# The lanes, scrolled down to the last: the master's.
keys_to "$TIMELINE" l
xdotool mousemove --window "$TIMELINE" 500 200
for _ in $(seq 20); do xdotool click 5; done
sleep 0.5
[ "$(count_colour "$LINE")" -eq 0 ] || fail "a loudness line before any mix"

keys_to "$CONTROL" "ctrl+m"
mix=""
for _ in $(seq 100); do
  mix=$(find "$WORK" -maxdepth 1 -name '*.wav' ! -name track.wav | head -1)
  [ -n "$mix" ] && break
  sleep 0.1
done
[ -n "$mix" ] || fail "the mix was not written"
profiles=$(find "$XDG_CACHE_HOME" -name '*.lufs' | wc -l)
[ "$profiles" -eq 1 ] || fail "$profiles loudness profiles in the cache"
[ -z "$(find "$WORK" -maxdepth 1 -name '*.lufs')" ] || fail "a profile beside the mix"

line=0
for _ in $(seq 50); do
  line=$(count_colour "$LINE")
  [ "$line" -gt 100 ] && break
  sleep 0.2
done
[ "$line" -gt 100 ] || fail "the master lane draws no loudness line ($line pixels)"
target=$(count_colour "$TARGET")
[ "$target" -gt 100 ] || fail "the master lane draws no target line ($target pixels)"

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
