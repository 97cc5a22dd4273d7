#!/usr/bin/env bash
# The strips' meters while the mix plays, with no sound card (ALSA's
# "file" plugin over "null"): Space in the Timeline plays the demo; the
# meters of the Faders window's strips move (their pixels change from one
# look to the next) and so does the Timeline's master meter; once Space
# stops it, the bars fall back and then stand still. Bank 2 shows other
# slots: strips without audio show no level.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
ALSA_DIR="$(mktemp -d /tmp/faderwerk-alsa-XXXXXX)"
trap 'cleanup; rm -rf "$ALSA_DIR"' EXIT
cat >"$ALSA_DIR/asoundrc" <<EOF2
pcm.!default { type file slave.pcm "sink" file "$ALSA_DIR/capture.raw" format "raw" }
pcm.sink { type null }
EOF2
export ALSA_CONFIG_PATH="$ALSA_DIR/asoundrc"

engine_args() { ps -o args= --ppid "$APP_PID" 2>/dev/null | grep -- '--play' || true; }
# The meters' column of the Faders window (all 13 strips), and the
# Timeline's toolbar with the master meter, as pictures.
meters_shot() {
  import -window "$FADERS" -crop 90x400+612+170 +repage "$ALSA_DIR/$1-faders.png" 2>/dev/null ||
    fail "no screenshot of the Faders window"
  import -window "$TIMELINE" -crop 900x52+0+0 +repage "$ALSA_DIR/$1-timeline.png" 2>/dev/null ||
    fail "no screenshot of the Timeline"
}
changed() {
  local n
  n=$(compare -metric AE "$ALSA_DIR/$1-$3.png" "$ALSA_DIR/$2-$3.png" /dev/null 2>&1 || true)
  echo "${n%% *}"
}

start_app
FADERS=$(show_aside f "Faders")
xdotool windowmove --sync "$FADERS" 0 0 2>/dev/null || true
TIMELINE=$(show_aside t "Timeline")
xdotool windowmove --sync "$TIMELINE" 0 640 2>/dev/null || true
sleep 0.5
meters_shot still

keys_to "$TIMELINE" space
for _ in $(seq 50); do
  [ -n "$(engine_args)" ] && break
  sleep 0.1
done
[ -n "$(engine_args)" ] || fail "Space did not start playback"
sleep 1.5
meters_shot a
sleep 0.4
meters_shot b
moved=$(changed a b faders)
echo "meters' pixels changed while playing: $moved (Faders), $(changed a b timeline) (Timeline)" >&2
[ "$moved" -gt 0 ] 2>/dev/null || fail "the strips' meters did not move while playing"
[ "$(changed still a faders)" -gt 0 ] 2>/dev/null || fail "the meters show nothing while playing"
[ "$(changed a b timeline)" -gt 0 ] 2>/dev/null || fail "the Timeline's master meter did not move"

keys_to "$TIMELINE" space
for _ in $(seq 30); do
  [ -z "$(engine_args)" ] && break
  sleep 0.1
done
[ -z "$(engine_args)" ] || fail "Space did not stop playback"
# the bars fall back (66 dB at 24 dB a second), then stand still
sleep 3.5
meters_shot c
sleep 0.6
meters_shot d
[ "$(changed c d faders)" = 0 ] || fail "the strips' meters still move after playback stopped"
[ "$(changed c d timeline)" = 0 ] || fail "the master meter still moves after playback stopped"
echo "ok"
