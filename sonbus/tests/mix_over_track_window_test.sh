#!/usr/bin/env bash
# End to end: a mix named like one of its own tracks, in the folder of the
# tracks (mix name "drums", mix directory "audio"). The editor recalls the
# project ("Recall All") and mixes it (Ctrl+M); the engine refuses to write
# over audio/drums.wav, so the track keeps its bytes and no file, hidden or
# not, is added beside it.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
sed -i '1s/.*/drums/' "$WORK/faders.txt"
sed -i 's/^wavdir\t.*/&\nmixdir\taudio/' "$WORK/prefs.txt"
grep -q "^mixdir" "$WORK/prefs.txt" || fail "could not set the mix directory"
track_before=$(sha256sum <"$WORK/audio/drums.wav")
listing_before=$(ls -A "$WORK/audio")
prefs_before=$(stat -c %Y.%s "$WORK/prefs.txt")
sleep 1  # so that a rewrite of prefs.txt shows in its time stamp

# Succeeds while the editor has a child process (the engine it runs).
engine_running() {
  local s
  for s in /proc/[0-9]*/status; do
    awk -v p="$APP_PID" '$1 == "PPid:" && $2 == p { found = 1 } END { exit !found }' "$s" \
      2>/dev/null && return 0
  done
  return 1
}

start_app
# "Recall All": the fourth item of the Recall menu button
click_at "$CONTROL" 336 90
xdotool key --delay 80 Down Down Down Down Return
sleep 0.5
keys_to "$CONTROL" "ctrl+m"

# Mix first writes the project files, then runs the engine as its child
for _ in $(seq 100); do
  [ "$(stat -c %Y.%s "$WORK/prefs.txt")" != "$prefs_before" ] && break
  sleep 0.1
done
[ "$(stat -c %Y.%s "$WORK/prefs.txt")" = "$prefs_before" ] && fail "Mix did not store prefs.txt"
sleep 1  # the engine starts once the files are written
for _ in $(seq 300); do
  engine_running || break
  sleep 0.1
done
engine_running && fail "the engine is still running"

[ "$(sha256sum <"$WORK/audio/drums.wav")" = "$track_before" ] || fail "the track was overwritten"
[ "$(ls -A "$WORK/audio")" = "$listing_before" ] || fail "files appeared beside the tracks: $(ls -A "$WORK/audio")"
# the engine was really asked: run by hand it gives the reason
(cd "$WORK" && sonbus -q >"$WORK/engine.out" 2>&1) && fail "the engine reported success"
grep -q "is the track of channel 1" "$WORK/engine.out" || fail "engine said: $(cat "$WORK/engine.out")"
echo "ok"
