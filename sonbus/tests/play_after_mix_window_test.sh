#!/usr/bin/env bash
# "Play after Mix" (play mode 1): the Mix run ends first (its "Mixing"
# window goes, the status line says what the mix found), then the written
# file plays as any playback does: the engine plays the mix file
# (--play-mix), the Timeline's playhead moves, and Space stops it; the
# status line still says what the mix found. No sound card: ALSA's "file"
# plugin over "null".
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
sed -i 's/^end$/play\t1\nend/' "$WORK/prefs.txt"

engine_args() { ps -o args= --ppid "$APP_PID" 2>/dev/null | grep -- 'sonbus' || true; }

start_app
FADERS=$(show_aside f "Faders")
TIMELINE=$(show_aside t "Timeline")
xdotool windowmove --sync "$TIMELINE" 0 380 2>/dev/null || true
sleep 0.3
keys_to "$CONTROL" "ctrl+m"
REPORT=$(wait_visible "Mix Report")
args=""
for _ in $(seq 50); do
  args=$(engine_args)
  [ -n "$args" ] && break
  sleep 0.1
done
echo "engine: $args" >&2
echo "$args" | grep -q -- "--play-mix" || fail "the written mix is not played after the run: $args"
is_visible "Mixing" && fail "the Mixing window is still up while the mix plays"
status=$(status_text)
case "$status" in
  "Mixed Demo-Mix.wav: "*) ;;
  *) fail "the status line does not say what the mix found: $status" ;;
esac

# the playhead moves
sleep 0.5
import -window "$TIMELINE" "$ALSA_DIR/a.png" 2>/dev/null || fail "no screenshot"
sleep 0.6
import -window "$TIMELINE" "$ALSA_DIR/b.png" 2>/dev/null || fail "no screenshot"
changed=$(compare -metric AE "$ALSA_DIR/a.png" "$ALSA_DIR/b.png" /dev/null 2>&1 || true)
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the Timeline did not change while playing ($changed)"

# Space in the Timeline stops it, as any playback
keys_to "$TIMELINE" space
for _ in $(seq 30); do
  [ -z "$(engine_args)" ] && break
  sleep 0.1
done
[ -z "$(engine_args)" ] || fail "Space did not stop the playback of the mix"
[ "$(status_text)" = "$status" ] || fail "the mix's findings left the status line: $(status_text)"
echo "ok"
