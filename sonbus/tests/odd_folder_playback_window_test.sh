#!/usr/bin/env bash
# Playing a project whose folder's name holds a line feed: the engine plays
# a snapshot of the project in a folder of its own, so the snapshot must
# still lead it to the tracks beside the project. Space in the Faders window
# plays (the engine's position lines come, the sound reaches ALSA's "file"
# plugin over its "null" device), Space again stops it, and no engine
# complains of a track it cannot read.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

PROJECT="$WORK/song
two"
mkdir "$PROJECT"
"${SONBUS_SCRIPTS:?}/make-demo" "$PROJECT" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
ALSA_DIR="$WORK/alsa"
mkdir "$ALSA_DIR"
cat >"$ALSA_DIR/asoundrc" <<CONF
pcm.!default { type file slave.pcm "sink" file "$ALSA_DIR/capture.raw" format "raw" }
pcm.sink { type null }
CONF
export ALSA_CONFIG_PATH="$ALSA_DIR/asoundrc"

cd "$PROJECT"
"$APP_BIN" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
FADERS=$(show_aside f "Faders")
# Space from the time index field plays from that index.
click_at "$FADERS" 40 92
press_keys space
for _ in $(seq 50); do
  [ "$(grep -c '^position: ' "$WORK/app.log" || true)" -ge 10 ] && break
  grep -q 'cannot read track' "$WORK/app.log" && break
  sleep 0.1
done
press_keys space
sleep 0.5
grep -q 'cannot read track' "$WORK/app.log" && fail "the engine did not find the tracks"
[ "$(grep -c '^position: ' "$WORK/app.log" || true)" -ge 10 ] || fail "the engine did not play"
[ -s "$ALSA_DIR/capture.raw" ] || fail "no sound reached the device"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
# (the demo's files were written by a script, so they count as unstored)
quit_without_storing
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
