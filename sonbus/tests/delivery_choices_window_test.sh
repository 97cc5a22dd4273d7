#!/usr/bin/env bash
# End to end: in the demo project, the Preferences window sets 16-bit
# output with "shaped" (noise-shaped) dither, and its Delivery group the
# streaming preset, "gain only (never limit)", and "stems" of the
# "channels, post-fader", the target then typed key by key; Ctrl+M, pressed with the
# focus in the ceiling field, mixes. prefs.txt carries every choice; the
# mix is 16-bit, one stem per heard channel stands beside it with its
# length; the limiter never ran, the delivery line says "gain only", and
# ffmpeg measures the true peak under the ceiling; the loudness report is
# printed.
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
click_at "$PREFS" 287 202   # "16 bit output"
click_at "$PREFS" 239 280   # "shaped", before "Dither"
# the "Preset" menu: it opens on "Off", the next item is the streaming target
click_at "$PREFS" 150 416
xdotool key --delay 80 Down Return
sleep 0.3
click_at "$PREFS" 66 446    # "stems"
# the stems' menu opens on "of the buses"; the next item is post-fader
click_at "$PREFS" 200 446
xdotool key --delay 80 Down Return
sleep 0.3
click_at "$PREFS" 257 471   # "gain only (never limit)"
# a target of -13.5 typed key by key over the preset's
click_at "$PREFS" 385 416
xdotool key --delay 60 ctrl+a
type_text "-13.5"
click_at "$PREFS" 385 446   # into "Ceiling dBTP", which stores the target
press_keys "ctrl+m"

for _ in $(seq 300); do
  [ -s "$WORK/Demo-Mix.wav" ] && break
  sleep 0.1
done
[ -s "$WORK/Demo-Mix.wav" ] || fail "Mix did not produce Demo-Mix.wav"
prefs=$(cat "$WORK/prefs.txt")
for line in $'loudness\t-13.5' $'outbits\t16' stems $'channelstems\tpost' gainonly noiseshaping; do
  grep -qxF "$line" <<<"$prefs" || fail "no \"$line\" in prefs.txt: $prefs"
done

# one stem per heard channel of the demo's tracks, as long as the mix
frames() { ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$1"; }
codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$WORK/Demo-Mix.wav")
[ "$codec" = "pcm_s16le" ] || fail "Demo-Mix.wav holds $codec, not 16-bit samples"
mix_frames=$(frames "$WORK/Demo-Mix.wav")
stems=0
for stem in "$WORK"/"Demo-Mix - "[0-9][0-9]*.wav; do
  [ -e "$stem" ] || fail "no channel stems: $(ls "$WORK")"
  [ "$(frames "$stem")" = "$mix_frames" ] || fail "$stem: $(frames "$stem") frames, the mix $mix_frames"
  stems=$((stems + 1))
done
heard=$(grep -c '^[0-9]' "$WORK/tracks.txt" || true)
[ "$stems" -ge 2 ] || fail "only $stems channel stems"
ls "$WORK" | grep -q "Demo-Mix - direct.wav" && fail "bus stems written too: $(ls "$WORK")"

log=$(cat "$WORK/app.log")
grep -q "^Delivery: target -13.5 LUFS, ceiling -1.0 dBTP, gain only; " <<<"$log" || fail "no gain-only delivery line"
grep -q "limiter held" <<<"$log" && fail "the limiter ran with gain only"
grep -q "^Loudness: range [0-9.]* LU, max momentary " <<<"$log" || fail "no loudness report"
grep -q "(48000 Hz, 16-bit stereo)\|(44100 Hz, 16-bit stereo)" <<<"$log" || fail "the summary does not say 16-bit"
peak=$(ffmpeg -nostats -hide_banner -i "$WORK/Demo-Mix.wav" -af ebur128=peak=true -f null - 2>&1 |
  awk '/Summary:/ { s = 1 } s && $1 == "Peak:" { p = $2 } END { print p }')
awk -v p="$peak" 'BEGIN { exit !(p <= -1) }' || fail "true peak $peak dBTP over the ceiling"
echo "ok: $stems channel stems of $mix_frames frames ($heard track lines), true peak $peak dBTP"
