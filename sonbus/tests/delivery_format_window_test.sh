#!/usr/bin/env bash
# End to end: in the demo project (tracks at 44.1 kHz), the Preferences
# window's Delivery group picks "32-bit float WAV" from its "Format" menu
# and "48000 Hz" from its "Rate" menu and ticks "CUE sheet", and Ctrl+M,
# pressed with the focus in the ceiling field, mixes: prefs.txt carries all
# three, ffmpeg reads Demo-Mix.wav as float samples at 48 kHz, as long as
# the mix at 44.1 kHz, the engine names the tracks it converted, and
# Demo-Mix.cue names the mix.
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
# the "Rate" menu opens on "as the tracks"; then 44100 Hz, 48000 Hz
click_at "$PREFS" 350 495
xdotool key --delay 80 Down Down Return
sleep 0.3
click_at "$PREFS" 66 519    # "CUE sheet"
click_at "$PREFS" 380 446   # into "Ceiling dBTP"
press_keys "ctrl+m"

for _ in $(seq 300); do
  [ -s "$WORK/Demo-Mix.wav" ] && break
  sleep 0.1
done
[ -s "$WORK/Demo-Mix.wav" ] || fail "Mix did not produce Demo-Mix.wav"
grep -qxF "$(printf 'format\tfloat')" "$WORK/prefs.txt" || fail "no format in prefs.txt: $(cat "$WORK/prefs.txt")"
grep -qxF "$(printf 'rate\t48000')" "$WORK/prefs.txt" || fail "no rate in prefs.txt: $(cat "$WORK/prefs.txt")"
grep -qx "cuesheet" "$WORK/prefs.txt" || fail "no CUE sheet in prefs.txt: $(cat "$WORK/prefs.txt")"
grep -qxF 'FILE "Demo-Mix.wav" WAVE' "$WORK/Demo-Mix.cue" || fail "no CUE sheet of the mix: $(cat "$WORK/Demo-Mix.cue" 2>&1)"
IFS=, read -r codec rate samples < <(ffprobe -v error -select_streams a:0 \
  -show_entries stream=codec_name,sample_rate,duration_ts -of csv=p=0 "$WORK/Demo-Mix.wav")
[ "$codec" = "pcm_f32le" ] || fail "Demo-Mix.wav holds $codec, not float samples"
[ "$rate" = "48000" ] || fail "Demo-Mix.wav is at $rate Hz, not 48000"
# the same mix at the tracks' rate: as long, in its own frames
(cd "$WORK" && sonbus -q --rate tracks -o at-44100.wav >/dev/null 2>&1) || fail "the mix at 44.1 kHz failed"
short=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$WORK/at-44100.wav")
awk -v a="$samples" -v b="$short" 'BEGIN { d = a - b * 48000 / 44100; if (d < 0) d = -d; exit !(d <= 1) }' ||
  fail "$samples frames at 48 kHz for $short at 44.1 kHz"
grep -q "Converted to 48000 Hz: track 1 " "$WORK/app.log" || fail "no converted tracks named: $(cat "$WORK/app.log")"
grep -q "32-bit float stereo" "$WORK/app.log" || fail "the summary does not say float: $(cat "$WORK/app.log")"
echo "ok: $codec, $rate Hz, $samples frames"
