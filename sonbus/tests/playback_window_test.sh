#!/usr/bin/env bash
# Hearing the mix from the editor, with no sound card: ALSA's "file" plugin
# over its "null" device (a configuration of the test's own) takes what the
# engine plays. In the demo, a cue name is typed key by key (its blank stays
# a blank and plays nothing), time index 3 is typed, and Space in the Faders
# window plays from that index's time: the engine's command line shows it,
# the engine plays a snapshot that holds the unstored cue name, and the
# Timeline's playhead moves. Space again stops it. The project files keep
# their bytes and the unstored edit is still unstored.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
ALSA_DIR="$(mktemp -d /tmp/faderwerk-alsa-XXXXXX)"
trap 'cleanup; rm -rf "$ALSA_DIR"' EXIT
cat >"$ALSA_DIR/asoundrc" <<EOF
pcm.!default { type file slave.pcm "sink" file "$ALSA_DIR/capture.raw" format "raw" }
pcm.sink { type null }
EOF
export ALSA_CONFIG_PATH="$ALSA_DIR/asoundrc"
mkdir -p "$ALSA_DIR/before"
cp "$WORK"/faders.txt "$WORK"/prefs.txt "$WORK"/tracks.txt "$ALSA_DIR/before/"

# The clock time of the Nth "t" line of faders.txt (the demo's indices are
# active from 1 on).
index_time() {
  awk -v n="$1" '$1 == "t" && ++k == n { printf "%.3f", $2 * 60 + $3 + $4 / 1000 }' "$WORK/faders.txt"
}
# The command line of the engine the editor runs, empty when none runs.
engine_args() { ps -o args= --ppid "$APP_PID" 2>/dev/null | grep -- '--play' || true; }

start_app
FADERS=$(show_aside f "Faders")
TIMELINE=$(show_aside t "Timeline")
xdotool windowmove --sync "$TIMELINE" 0 380 2>/dev/null || true
sleep 0.3

# A cue name with a blank, typed key by key: Space there is a blank.
click_at "$FADERS" 270 90
keys_to "$FADERS" ctrl+a BackSpace
type_text "Verse two"
sleep 0.3
[ -z "$(engine_args)" ] || fail "Space in a text field started playback"
keys_to "$FADERS" Return

# Time index 3, typed; Space straight from the number field commits it and plays.
click_at "$FADERS" 40 92
keys_to "$FADERS" End BackSpace BackSpace BackSpace
type_text "3"
press_keys space
expected=$(index_time 3)
args=""
for _ in $(seq 50); do
  args=$(engine_args)
  [ -n "$args" ] && break
  sleep 0.1
done
[ -n "$args" ] || fail "Space did not start the engine"
echo "$args" | grep -q -- "--from $expected " || fail "engine not started at $expected s: $args"
snapshot=$(echo "$args" | sed -n 's/.* -C \(.*\)$/\1/p')
[ -n "$snapshot" ] && [ "$snapshot" != "$WORK" ] || fail "the engine plays in $snapshot"
echo "engine: $args" >&2
grep -q "Verse two" "$snapshot/faders.txt" || fail "the snapshot lacks the unstored cue name"

# The playhead moves: the engine's position lines rise, and the Timeline's
# picture changes while nothing else does.
sleep 0.6
import -window "$TIMELINE" "$ALSA_DIR/a.png" 2>/dev/null || fail "no screenshot"
sleep 0.6
import -window "$TIMELINE" "$ALSA_DIR/b.png" 2>/dev/null || fail "no screenshot"
changed=$(compare -metric AE "$ALSA_DIR/a.png" "$ALSA_DIR/b.png" /dev/null 2>&1 || true)
echo "changed pixels: $changed; positions in log: $(grep -c "^position: " "$WORK/app.log")" >&2
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the Timeline did not change while playing ($changed)"
first=$(grep -m1 '^position: ' "$WORK/app.log" | cut -d' ' -f2)
last=$(grep '^position: ' "$WORK/app.log" | tail -1 | cut -d' ' -f2)
awk -v a="$first" -v b="$last" -v e="$expected" 'BEGIN { exit !(a >= e && b > a + 0.5) }' ||
  fail "positions did not move on from $expected: $first .. $last"

# An edit while playing (strip 1's mute) starts the engine again from
# where it was, at once.
old_pid=$(ps -o pid= --ppid "$APP_PID" | tr -d ' ')
click_at "$FADERS" 62 186
new_args=""
for _ in $(seq 20); do
  new_pid=$(ps -o pid= --ppid "$APP_PID" | tr -d ' ')
  if [ -n "$new_pid" ] && [ "$new_pid" != "$old_pid" ]; then new_args=$(engine_args); break; fi
  sleep 0.05
done
[ -n "$new_args" ] || fail "an edit while playing did not start the engine again"
from=$(echo "$new_args" | sed -n 's/.*--from \([0-9.]*\) .*/\1/p')
awk -v f="$from" -v e="$expected" 'BEGIN { exit !(f > e + 0.5) }' ||
  fail "played again from $from s, not from where it was: $new_args"

# Space again stops it.
keys_to "$FADERS" space
for _ in $(seq 30); do
  [ -z "$(engine_args)" ] && break
  sleep 0.1
done
[ -z "$(engine_args)" ] || fail "Space did not stop the engine"
[ -d "$snapshot" ] && [ -f "$snapshot/faders.txt" ] || true

# Nothing was stored: the files keep their bytes, the cue name is unstored.
for f in faders.txt prefs.txt tracks.txt; do
  cmp -s "$WORK/$f" "$ALSA_DIR/before/$f" || fail "$f was changed by playing"
done
keys_to "$CONTROL" "ctrl+q"
question=$(wait_visible "Unstored changes")
keys_to "$question" Tab Tab space
wait_exit
for f in faders.txt prefs.txt tracks.txt; do
  cmp -s "$WORK/$f" "$ALSA_DIR/before/$f" || fail "$f was changed"
done
[ ! -e "$snapshot" ] || fail "the snapshot folder $snapshot was left behind"
echo "ok"
