#!/usr/bin/env bash
# End to end: the editor, started in a fresh copy of the demo project with
# sonbus on the search path, recalls the project ("Recall All") and mixes it
# (Ctrl+M); the engine writes Demo-Mix.wav, a stereo 24-bit file of the
# demo's length plus its tail.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
prefs_before=$(stat -c %Y.%s "$WORK/prefs.txt")
sleep 1  # so that a rewrite of prefs.txt shows in its time stamp

start_app
# "Recall All": the fourth item of the Recall menu button
click_at "$CONTROL" 336 90
xdotool key --delay 80 Down Down Down Down Return
sleep 0.5
keys_to "$CONTROL" "ctrl+m"

for _ in $(seq 300); do
  [ -s "$WORK/Demo-Mix.wav" ] && break
  sleep 0.1
done
if [ ! -s "$WORK/Demo-Mix.wav" ]; then
  [ "$(stat -c %Y.%s "$WORK/prefs.txt")" = "$prefs_before" ] &&
    fail "Mix neither stored prefs.txt nor produced Demo-Mix.wav"
  fail "Mix did not produce Demo-Mix.wav"
fi
# the rename makes the file appear whole; check what it holds
channels=$(soxi -c "$WORK/Demo-Mix.wav")
bits=$(soxi -b "$WORK/Demo-Mix.wav")
samples=$(soxi -s "$WORK/Demo-Mix.wav")
[ "$channels" = 2 ] || fail "channels $channels"
[ "$bits" = 24 ] || fail "bits $bits"
# 20 s of tracks (the longest a little over) plus the 2 s tail
[ "$samples" -ge $((22 * 44100)) ] && [ "$samples" -le $((23 * 44100)) ] || fail "length $samples samples"
peak=$(sox "$WORK/Demo-Mix.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }' || fail "the mix is silent (peak $peak)"
ls "$WORK"/.Demo-Mix.wav.* >/dev/null 2>&1 && fail "a temporary file was left behind"
echo "ok"
