#!/usr/bin/env bash
# End to end: track 1 of the demo names its file by an absolute path of 200
# characters, longer than a name field holds; the path cut to 127
# characters names another file (a trap). The editor recalls the project
# ("Recall All") and mixes it (Ctrl+M): the tracks.txt it writes still
# names the whole path, and the engine refuses the project instead of
# mixing the trap, so no mix is written.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
base="$WORK/"
file="/drums.wav"
dir_len=$((200 - ${#base} - ${#file}))
[ "$dir_len" -gt 130 ] || fail "the test folder's name is too long"
long_dir="$base$(printf 'd%.0s' $(seq "$dir_len"))"
mkdir "$long_dir"
long="$long_dir$file"
cp "$WORK/audio/drums.wav" "$long"
[ "${#long}" = 200 ] || fail "path of ${#long} characters"
cut="${long:0:127}"
cp "$WORK/audio/hats.wav" "$cut"  # what the cut path would mix
sed -i "1s|.*|1 $long +|" "$WORK/tracks.txt"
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

for _ in $(seq 100); do
  [ "$(stat -c %Y.%s "$WORK/prefs.txt")" != "$prefs_before" ] && break
  sleep 0.1
done
if [ "$(stat -c %Y.%s "$WORK/prefs.txt")" = "$prefs_before" ]; then
  echo "FAIL: Mix did not store prefs.txt"
  exit 1
fi
sleep 1  # the engine starts once the files are written
for _ in $(seq 300); do
  engine_running || break
  sleep 0.1
done
engine_running && fail "the engine is still running"

[ "$(head -1 "$WORK/tracks.txt")" = "1 $long +" ] || fail "tracks.txt lost the path: $(head -1 "$WORK/tracks.txt")"
[ -e "$WORK/Demo-Mix.wav" ] && fail "a mix was written from the cut path"
(cd "$WORK" && sonbus -q >"$WORK/engine.out" 2>&1) && fail "the engine reported success"
grep -q "track 1: path longer than 127 characters: $WORK/ddd" "$WORK/engine.out" ||
  fail "engine said: $(cat "$WORK/engine.out")"
echo "ok"
