#!/usr/bin/env bash
# End to end: in the demo project, the Preferences window's Delivery group
# picks "32-bit float WAV" from its "Format" menu, and Ctrl+M, pressed with
# the focus in the ceiling field, mixes: prefs.txt carries the format and
# ffmpeg reads Demo-Mix.wav as float samples.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

command -v ffprobe >/dev/null || { echo "SKIP: ffmpeg is missing (scripts/setup.sh installs it)"; exit 77; }
"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"

start_app
# "Recall All": the fourth item of the Recall menu button
click_at "$CONTROL" 336 90
xdotool key --delay 80 Down Down Down Down Return
sleep 0.5
keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")
# the "Format" menu opens on "WAV"; two down is the float format
click_at "$PREFS" 130 495
xdotool key --delay 80 Down Down Return
sleep 0.3
click_at "$PREFS" 380 446   # into "Ceiling dBTP"
press_keys "ctrl+m"

for _ in $(seq 300); do
  [ -s "$WORK/Demo-Mix.wav" ] && break
  sleep 0.1
done
[ -s "$WORK/Demo-Mix.wav" ] || fail "Mix did not produce Demo-Mix.wav"
grep -qxF "$(printf 'format\tfloat')" "$WORK/prefs.txt" || fail "no format in prefs.txt: $(cat "$WORK/prefs.txt")"
codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$WORK/Demo-Mix.wav")
[ "$codec" = "pcm_f32le" ] || fail "Demo-Mix.wav holds $codec, not float samples"
grep -q "32-bit float stereo" "$WORK/app.log" || fail "the summary does not say float: $(cat "$WORK/app.log")"
echo "ok: $codec"
