#!/usr/bin/env bash
# End to end: in the demo project, the Preferences window's Delivery group
# picks the streaming preset (-14 LUFS under -1 dBTP) from its menu, and
# Ctrl+M, pressed with the focus in the ceiling field, mixes: prefs.txt
# carries the target and the written Demo-Mix.wav measures -14 LUFS within
# 0.1 LU by ffmpeg's ebur128 filter, its true peak under -1 dBTP.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

command -v ffmpeg >/dev/null || { echo "SKIP: ffmpeg is missing (scripts/setup.sh installs it)"; exit 77; }
"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"

start_app
# "Recall All": the fourth item of the Recall menu button
click_at "$CONTROL" 336 90
xdotool key --delay 80 Down Down Down Down Return
sleep 0.5
keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")
# the "Preset" menu: it opens on "Off", the next item is the streaming target
click_at "$PREFS" 150 416
xdotool key --delay 80 Down Return
sleep 0.3
click_at "$PREFS" 380 446   # into "Ceiling dBTP"
press_keys "ctrl+m"

for _ in $(seq 300); do
  [ -s "$WORK/Demo-Mix.wav" ] && break
  sleep 0.1
done
[ -s "$WORK/Demo-Mix.wav" ] || fail "Mix did not produce Demo-Mix.wav"
grep -qxF "$(printf 'loudness\t-14.0')" "$WORK/prefs.txt" || fail "no target in prefs.txt: $(cat "$WORK/prefs.txt")"
grep -q "^ceiling" "$WORK/prefs.txt" && fail "the default ceiling was written: $(cat "$WORK/prefs.txt")"
read -r lufs peak < <(ffmpeg -nostats -hide_banner -i "$WORK/Demo-Mix.wav" -af ebur128=peak=true -f null - 2>&1 |
  awk '/Summary:/ { s = 1 } s && $1 == "I:" { i = $2 } s && $1 == "Peak:" { p = $2 } END { print i, p }')
awk -v l="$lufs" 'BEGIN { d = l + 14; if (d < 0) d = -d; exit !(d <= 0.1) }' ||
  fail "the mix measures $lufs LUFS, not -14"
awk -v p="$peak" 'BEGIN { exit !(p <= -1) }' || fail "true peak $peak dBTP over the ceiling"
grep -q "Delivery: target -14.0 LUFS, ceiling -1.0 dBTP" "$WORK/app.log" ||
  fail "the engine's delivery line is missing: $(cat "$WORK/app.log")"
echo "ok: $lufs LUFS, true peak $peak dBTP"
